// The game's formatting codes in the console: what is stripped, what stays visible, the styles of what is
// left and where their spans lie (in bytes), line by line.
#include <gtest/gtest.h>

#include "debug_console/presentation.hpp"
#include "describe.hpp"

namespace qm::debug_console {
namespace {

using test::describe;

// One row of the table below, used in two ways: the parameterised test presents `input` by itself,
// and the joining test further down strings the one-line inputs together. `name` takes no part in
// the comparisons; it is there for the failure message.
struct PresentCase {
    std::string name;
    std::string input;
    std::string text;                // the stripped text
    // A span is written as a half-open byte range of the stripped line and then its style; a range
    // with nothing after it has no colour and no bold or italic. Offsets start again at 0 on each
    // line. An empty list differs from one plain span: "plain text" has no marker and gives "",
    // while "Wait & see" has a marker that starts no code and gives "0..10".
    std::vector<std::string> lines;  // each line's spans, as `describe` writes them ("" for an empty list)
};
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of `PresentCase`; elsewhere a failing case would be printed as raw bytes.
void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.name << ": '" << c.input << "'"; }

// Gives one string for each line of the text, so comparing the result with the expected list also
// catches a wrong number of lines, not just a wrong span. `spans` is dereferenced without a check
// and must be set, even for the empty text.
std::vector<std::string> described_lines(const Presentation& p) {
    std::vector<std::string> lines;
    for (const auto& l : *p.spans) lines.push_back(describe(l));
    return lines;
}

class Present : public ::testing::TestWithParam<PresentCase> {};

// Text and spans are checked with EXPECT, so one failing case shows both differences at once.
TEST_P(Present, StripsCodesAndRecordsStyles) {
    const auto& c = GetParam();
    auto p = minecraft_presentation(c.input);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(described_lines(p), c.lines);
}

// Span ends can be checked by counting bytes, with § as two. In "§x§f§f§8§8Orange" the five kept
// pairs take 15 bytes and the word 6, hence 0..21. In "§x&f&f&0&0&0&0R" the §x stays as 3 bytes of
// text, the ampersand pairs then act as palette codes, and the last of them, &0, makes R black at
// 3..4. The first row needs a non-empty input and a non-empty stripped text, because the joining
// test below puts its line feeds in by looking at whether anything has been gathered yet.
const std::vector<PresentCase> kCases = {
        PresentCase{"a colour code", "§cHello", "Hello", {"0..5 #FF5555"}},
        PresentCase{"no marker: no spans", "plain text", "plain text", {""}},
        PresentCase{"bold until a reset", "A§lB§rC", "ABC", {"0..1, 1..2 bold, 2..3"}},
        PresentCase{"bold keeps the colour", "§4red§lbold", "redbold", {"0..3 #AA0000, 3..7 #AA0000 bold"}},
        PresentCase{"a colour clears bold", "§lbold§4red", "boldred", {"0..4 bold, 4..7 #AA0000"}},
        PresentCase{"italic, then bold beside it", "§oa§lb", "ab", {"0..1 italic, 1..2 bold italic"}},
        PresentCase{"the ampersand marker", "&aGreen", "Green", {"0..5 #55FF55"}},
        PresentCase{"code characters ignore case", "&AGreen", "Green", {"0..5 #55FF55"}},
        PresentCase{"every palette code", "§00§11§22§33§44§55§66§77§88§99§aa§bb§cc§dd§ee§ff", "0123456789abcdef",
                    {"0..1 #000000, 1..2 #0000AA, 2..3 #00AA00, 3..4 #00AAAA, 4..5 #AA0000, 5..6 #AA00AA, "
                     "6..7 #FFAA00, 7..8 #AAAAAA, 8..9 #555555, 9..10 #5555FF, 10..11 #55FF55, 11..12 #55FFFF, "
                     "12..13 #FF5555, 13..14 #FF55FF, 14..15 #FFFF55, 15..16 #FFFFFF"}},
        PresentCase{"a blank is no code", "Wait & see", "Wait & see", {"0..10"}},
        PresentCase{"p and q are no codes", "§pa§qb", "§pa§qb", {"0..8"}},
        PresentCase{"k, m and n are removed without effect", "§kHidden§nU§m", "HiddenU", {"0..7"}},
        PresentCase{"the same style does not split a span", "§aA§aB", "AB", {"0..2 #55FF55"}},
        PresentCase{"a marker after a marker stays text (bytes: the sign is two)", "§§aX", "§X",
                    {"0..2, 2..3 #55FF55"}},
        PresentCase{"only codes: no spans", "§c§l§r", "", {""}},

        // Hexadecimal colours.
        PresentCase{"the short form", "&#ff8800Orange", "Orange", {"0..6 #FF8800"}},
        PresentCase{"the short form in capitals", "§#FF8800O", "O", {"0..1 #FF8800"}},
        PresentCase{"a short form of five digits stays text", "&#ff88Orange", "&#ff88Orange", {"0..12"}},
        PresentCase{"a short form cut by the line's end stays text", "§#12345", "§#12345", {"0..8"}},
        PresentCase{"a short form with a non-digit stays text", "§#12g456x", "§#12g456x", {"0..10"}},
        PresentCase{"the short form takes six digits only", "§#1234567", "7", {"0..1 #123456"}},
        PresentCase{"the repeated-marker form", "§x§f§f§8§8§0§0Orange", "Orange", {"0..6 #FF8800"}},
        PresentCase{"the repeated-marker form in capitals", "§X§F§F§0§0§0§0R", "R", {"0..1 #FF0000"}},
        PresentCase{"the repeated-marker form with ampersands", "&x&1&2&3&4&5&6R", "R", {"0..1 #123456"}},
        PresentCase{"the repeated form clears bold", "§lA§x§1§2§3§4§5§6B", "AB", {"0..1 bold, 1..2 #123456"}},
        PresentCase{"four pairs: the run stays visible, its digits are no palette codes", "§x§f§f§8§8Orange",
                    "§x§f§f§8§8Orange", {"0..21"}},
        PresentCase{"a broken run before other text keeps its two pairs visible", "§x§1§2zz", "§x§1§2zz", {"0..11"}},
        PresentCase{"after a broken run's end a code acts again", "§c§x§rA", "§xA", {"0..3 #FF5555, 3..4"}},
        PresentCase{"the pairs must repeat the leading marker", "§x&f&f&0&0&0&0R", "§xR", {"0..3, 3..4 #000000"}},
        PresentCase{"a broken run of five pairs, then a code", "§x§1§2§3§4§5§g§6A", "§x§1§2§3§4§5§gA",
                    {"0..21, 21..22 #FFAA00"}},
        PresentCase{"palette and hexadecimal colours are equal styles", "§cA&#FF5555B§x§F§F§5§5§5§5C", "ABC",
                    {"0..3 #FF5555"}},

        // The ends of a line.
        PresentCase{"a trailing section sign is text", "Price 5§", "Price 5§", {"0..9"}},
        PresentCase{"a trailing ampersand is text", "Tail&", "Tail&", {"0..5"}},
        PresentCase{"a trailing x run is text", "A§x", "A§x", {"0..4"}},
        PresentCase{"a code at the end makes no span", "A§c", "A", {"0..1"}},
        PresentCase{"a kept carriage return is part of the last span", "§cHi\r", "Hi\r", {"0..3 #FF5555"}},
        PresentCase{"a carriage return stays before the line feed", "x\r\n§aY\r", "x\r\nY\r", {"", "0..2 #55FF55"}},

        // The ampersand guard.
        PresentCase{"the word before it holds a link", "page s://q?a=1&b=2", "page s://q?a=1&b=2", {"0..18"}},
        PresentCase{"neither a guarded ampersand nor the next ones in its word start a code", "http://a&x&1q", "http://a&x&1q", {"0..13"}},
        PresentCase{"the guard reads the last word, past trailing blanks", "see http://x &aY", "see http://x &aY",
                    {"0..16"}},
        PresentCase{"a later word lifts the guard", "http://x y&aY", "http://x yY", {"0..10, 10..11 #55FF55"}},
        PresentCase{"U+3000 is white space: the last word is b", "http://a\u3000b&cX", "http://a\u3000bX",
                    {"0..12, 12..13 #FF5555"}},
        PresentCase{"no-break space is white space too", "http://a\u00A0b&cX", "http://a\u00A0bX",
                    {"0..11, 11..12 #FF5555"}},
        PresentCase{"an ampersand at the start is never guarded", "&cX http://y", "X http://y", {"0..10 #FF5555"}},
        PresentCase{"after white space only it is not guarded", " \t&cX", " \tX", {"0..2, 2..3 #FF5555"}},
        PresentCase{"the section sign is never guarded", "http://x§cY", "http://xY", {"0..8, 8..9 #FF5555"}},
        PresentCase{"many ampersands after a link", "http://q?&&&&&&a", "http://q?&&&&&&a", {"0..16"}},

        // Lines and bytes.
        PresentCase{"offsets are bytes in Cyrillic", "§cПривет", "Привет", {"0..12 #FF5555"}},
        PresentCase{"a code inside Cyrillic", "Привет §aмир", "Привет мир", {"0..13, 13..19 #55FF55"}},
        PresentCase{"one entry per piece; a final line feed ends in an empty line", "a\nb\n", "a\nb\n", {"", "", ""}},
        PresentCase{"the empty text is one empty line", "", "", {""}},
        PresentCase{"no style carries over a line feed", "§cA\nB§r\n§lC", "A\nB\nC",
                    {"0..1 #FF5555", "0..1", "0..1 bold"}},
        PresentCase{"bytes that are not UTF-8 are replaced", "\xff§c\xe2\x82x", "\uFFFD\uFFFDx",
                    {"0..3, 3..7 #FF5555"}},
        PresentCase{"stray bytes around a code do not join into one character", "\xd0§c\x9f", "\uFFFD\uFFFD",
                    {"0..3, 3..6 #FF5555"}},
};
// No name generator is given, so the cases are numbered by their place in the table, and a row put
// in the middle renumbers those after it. They run as the suite Codes/Present, apart from the
// plain tests below, which belong to Present; a test filter has to name both to run everything.
INSTANTIATE_TEST_SUITE_P(Codes, Present, ::testing::ValuesIn(kCases));

// The debug-log buffer presents the new lines on their own and the whole text again: every line must come
// out the same either way.
TEST(Present, LinesComeOutTheSameAloneAndTogether) {
    std::string joined;
    std::vector<std::string> texts, lines;
    for (const auto& c : kCases) {
        // An input with a line feed gives several lines, while the code below takes entry 0 alone,
        // so such rows are left out. Rows ending in a carriage return stay in: it comes before the
        // added line feed and is kept as text.
        if (c.input.find('\n') != std::string::npos) continue;
        joined += (joined.empty() ? "" : "\n") + c.input;
        auto alone = minecraft_presentation(c.input);
        texts.push_back(alone.text);
        lines.push_back(describe((*alone.spans)[0]));
    }
    auto together = minecraft_presentation(joined);
    // Stops here if the counts differ, since lists that are out of step would say little about
    // which line went wrong.
    ASSERT_EQ(together.spans->size(), lines.size());
    EXPECT_EQ(described_lines(together), lines);
    std::string expected_text;
    // A row whose text is stripped to nothing still adds its line feed, which matches the empty
    // line it leaves in the joined text.
    for (const auto& t : texts) expected_text += (expected_text.empty() ? "" : "\n") + t;
    EXPECT_EQ(together.text, expected_text);
}

// A stripped text presented again can lose more: the sign left visible starts a code the second time.
TEST(Present, IsNotIdempotent) {
    // The first sign is followed by another sign, which is no code, so it stays; the second one
    // takes the c with it. What is left, "§bold", now begins with the code §b, so the second pass
    // removes the word's own first letter and colours "old" over bytes 0..3.
    auto once = minecraft_presentation("§§cbold");
    EXPECT_EQ(once.text, "§bold");
    auto twice = minecraft_presentation(once.text);
    EXPECT_EQ(twice.text, "old");
    EXPECT_EQ(describe((*twice.spans)[0]), "0..3 #55FFFF");
}

}  // namespace
}  // namespace qm::debug_console
