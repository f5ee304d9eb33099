/*
 * Checks the text helpers on UTF-8 input, including bytes that are not valid UTF-8, and the TOML
 * writer. The case-mapping and trimming tests run from tables of input and expected output, while
 * the writer is checked twice: against exact text, and by parsing its output with toml++.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/toml_writer.hpp"

#include <toml++/toml.h>

namespace qm {
namespace {

struct CapCase {
    std::string in, out;
};
void PrintTo(const CapCase& c, std::ostream* os) { *os << '"' << c.in << "\" -> \"" << c.out << '"'; }
class CapitalizeFirst : public ::testing::TestWithParam<CapCase> {};
TEST_P(CapitalizeFirst, UpperCasesOnlyTheFirstLetter) { EXPECT_EQ(text::capitalize_first(GetParam().in), GetParam().out); }
// Text that does not start with a lower-case letter comes back unchanged, and so do the invalid
// bytes: this helper neither replaces nor drops them.
INSTANTIATE_TEST_SUITE_P(Text, CapitalizeFirst,
                         ::testing::Values(CapCase{"", ""}, CapCase{"ёлка", "Ёлка"}, CapCase{"неверный пароль", "Неверный пароль"},
                                           CapCase{"щука", "Щука"}, CapCase{"ѣ", "Ѣ"}, CapCase{"abc", "Abc"},
                                           CapCase{"Уже", "Уже"}, CapCase{"1abc", "1abc"}, CapCase{"éa", "Éa"},
                                           CapCase{"ωmega", "Ωmega"}, CapCase{"\xff\xfe", "\xff\xfe"}));

struct FullCaseCase {
    std::string in, upper, lower;
};
void PrintTo(const FullCaseCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }
class FullCase : public ::testing::TestWithParam<FullCaseCase> {};
TEST_P(FullCase, MapsEveryCharacterWithItsExpansions) {
    EXPECT_EQ(text::to_upper_full(GetParam().in), GetParam().upper);
    EXPECT_EQ(text::to_lower_full(GetParam().in), GetParam().lower);
}
// Full mapping may change the length: ß becomes SS, the single character ﬁ becomes FI, and
// lower-casing İ yields i plus a combining dot (U+0307). An invalid byte becomes U+FFFD here. The
// literal with \xff is split because B is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Text, FullCase,
                         ::testing::Values(FullCaseCase{"", "", ""}, FullCaseCase{"Выживание 1.20", "ВЫЖИВАНИЕ 1.20", "выживание 1.20"},
                                           FullCaseCase{"straße", "STRASSE", "straße"}, FullCaseCase{"ﬁx", "FIX", "ﬁx"},
                                           FullCaseCase{"Ёж", "ЁЖ", "ёж"}, FullCaseCase{"İz", "İZ", "i\u0307z"},
                                           FullCaseCase{"a\xff" "B", "A\uFFFDB", "a\uFFFDb"}));

struct TrimCase {
    std::string in, out;
};
void PrintTo(const TrimCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }
class Trim : public ::testing::TestWithParam<TrimCase> {};
TEST_P(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) { EXPECT_EQ(text::trim(GetParam().in), GetParam().out); }
// Text made of white space alone trims to nothing. A stray invalid byte counts as content and is
// kept as it is, not replaced.
INSTANTIATE_TEST_SUITE_P(Text, Trim,
                         ::testing::Values(TrimCase{"", ""}, TrimCase{"  a b  ", "a b"}, TrimCase{"\t\n x\r\n", "x"},
                                           TrimCase{"\u00a0имя\u3000", "имя"}, TrimCase{"\u2003\u2028", ""},
                                           TrimCase{"a\u200b", "a\u200b"},  // zero-width space is not white space
                                           TrimCase{" \xff ", "\xff"}));

TEST(Utf8, InvalidBytesAreReplacedOnePerMaximalSubpart) {
    EXPECT_EQ(text::sanitize_utf8("ok"), "ok");
    EXPECT_EQ(text::sanitize_utf8("a\xffz"), "a\uFFFDz");
    // The two bytes are a valid start of one three-byte character, so they share a single
    // replacement.
    EXPECT_EQ(text::sanitize_utf8("\xe2\x82"), "\uFFFD");           // truncated sequence
    // ED may not be followed by A0, so the sequence breaks after its first byte and each of the
    // three bytes is replaced by itself.
    EXPECT_EQ(text::sanitize_utf8("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
    EXPECT_EQ(text::sanitize_utf8("\xcf\xf0\xe8"), "\uFFFD\uFFFD\uFFFD");  // CP1251 "При"
    // An overlong form of the slash: the bytes have the right shape, but UTF-8 demands the
    // shortest encoding.
    EXPECT_FALSE(text::is_valid_utf8("\xc0\xaf"));
    EXPECT_TRUE(text::is_valid_utf8("ёлка 🙂"));
}

// The console, the crash report and the debug log copy their lines as one text: a line feed between two, none
// after the last, and empty lines kept.
TEST(JoinLines, PutsALineFeedBetweenTwoLinesAndNoneAtTheEnd) {
    const std::deque<std::string> lines = {"[12:00:01] старт", "", "java.lang.Error: boom"};
    EXPECT_EQ(text::join_lines(std::vector<std::string>{}), "");
    EXPECT_EQ(text::join_lines(std::vector<std::string>{"one"}), "one");
    EXPECT_EQ(text::join_lines(lines), "[12:00:01] старт\n\njava.lang.Error: boom");
    // The range starts at the empty line, which still counts as a line, so the result opens with
    // its line feed.
    EXPECT_EQ(text::join_lines(lines.begin() + 1, lines.end()), "\njava.lang.Error: boom");
    EXPECT_EQ(text::join_lines(lines.end(), lines.end()), "");
}

TEST(TomlWriter, KeepsTheOrderOfWritingAndEscapes) {
    toml_out::Writer w;
    w.string("api_base_url", "https://x/\"q\"\\").integer("memory_mb", 4096).boolean("debug_mode", false);
    w.strings("list", {"a", "б"}).floating("f", 2);
    // In TOML, keys after a table header belong to that table, so the top-level values must be
    // written before this call. The second key is quoted because bare keys allow only ASCII
    // letters, digits, dashes and underscores.
    w.table("optional_mods").boolean("mod-a", true).boolean("мод", false);
    EXPECT_EQ(w.str(),
              "api_base_url = \"https://x/\\\"q\\\"\\\\\"\n"
              "memory_mb = 4096\n"
              "debug_mode = false\n"
              "list = [\"a\", \"б\"]\n"
              "f = 2.0\n"
              "\n"
              "[optional_mods]\n"
              "mod-a = true\n"
              "\"мод\" = false\n");
}

TEST(TomlWriter, OutputReadsBackThroughToml) {
    toml_out::Writer w;
    // The integer is one above the smallest 64-bit value, so a detour through a double would not
    // bring it back exactly.
    w.string("s", "line\nbreak\t\x01 \"q\" ё").integer("n", -9223372036854775807LL).boolean("b", true);
    w.table("t").integer("x", 1);
    auto doc = toml::parse(w.str());
    EXPECT_EQ(doc["s"].value<std::string>(), "line\nbreak\t\x01 \"q\" ё");
    EXPECT_EQ(doc["n"].value<std::int64_t>(), -9223372036854775807LL);
    EXPECT_EQ(doc["b"].value<bool>(), true);
    EXPECT_EQ(doc["t"]["x"].value<std::int64_t>(), 1);
}

}  // namespace
}  // namespace qm
