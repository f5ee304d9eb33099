/*
 * Tables of cases, plus one round trip, pin down the helpers that decide whether a text may serve
 * as a folder name and whether two paths name the same folder. Each table row is a struct handed
 * to a parameterised test, and a PrintTo overload beside it makes a failing row readable. The
 * checks work on text and path values alone, so no folder has to exist.
 */
#include "common/paths.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qm {
namespace {

namespace fs = std::filesystem;

struct ComponentCase {
    std::string name;
    bool safe;
};
void PrintTo(const ComponentCase& c, std::ostream* os) {
    *os << "\"";
    // Read as unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative, hence
    // below 0x20, and print Cyrillic names as hex escapes.
    for (unsigned char ch : c.name) {
        if (ch < 0x20 || ch == 0x7F) *os << "\\x" << std::hex << int(ch) << std::dec;
        else *os << ch;
    }
    *os << "\" → " << (c.safe ? "safe" : "refused");
}

class SafeComponent : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(SafeComponent, AcceptsOnlyOneNameThatStaysInItsFolder) {
    EXPECT_EQ(paths::is_safe_component(GetParam().name), GetParam().safe);
}

using namespace std::string_literals;

// The rows with a NUL need the s suffix: from a plain literal the string would end at the NUL, and
// "a\0b" would become "a", a good name.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeComponent,
    ::testing::Values(ComponentCase{"survival", true}, ComponentCase{"sky-block_2", true},
                      ComponentCase{"мир.v2", true}, ComponentCase{"...", true}, ComponentCase{".hidden", true},
                      ComponentCase{"", false}, ComponentCase{".", false}, ComponentCase{"..", false},
                      ComponentCase{"../etc", false}, ComponentCase{"a/b", false}, ComponentCase{"/", false},
                      ComponentCase{"a\\b", false}, ComponentCase{"..\\..\\x", false}, ComponentCase{"C:", false},
                      ComponentCase{"c:evil", false}, ComponentCase{"name:stream", false},
                      ComponentCase{"a\0b"s, false}, ComponentCase{"\0"s, false}, ComponentCase{"line\nbreak", false},
                      ComponentCase{"tab\t", false}, ComponentCase{"del\x7F", false}));

struct SamePathCase {
    fs::path a, b;
    bool same;
};
void PrintTo(const SamePathCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }

class SamePath : public ::testing::TestWithParam<SamePathCase> {};

TEST_P(SamePath, ComparesComponentByComponent) {
    EXPECT_EQ(paths::same_path(GetParam().a, GetParam().b), GetParam().same);
    // Asked again with the sides swapped, since the answer must not depend on argument order.
    EXPECT_EQ(paths::same_path(GetParam().b, GetParam().a), GetParam().same);
}

// Doubled slashes, a trailing slash and "." make no difference, but ".." is not resolved:
// "/x/y/../game" differs from "/x/game". Case counts on every platform.
INSTANTIATE_TEST_SUITE_P(Folders, SamePath,
                         ::testing::Values(SamePathCase{"/x/game", "/x/game", true},
                                           SamePathCase{"/x/game/", "/x/game", true},
                                           SamePathCase{"/x//game", "/x/game", true},
                                           SamePathCase{"/x/./game", "/x/game", true},
                                           SamePathCase{"/x/game2", "/x/game", false},
                                           SamePathCase{"/x/Game", "/x/game", false},
                                           SamePathCase{"x/game", "/x/game", false},
                                           SamePathCase{"/x/y/../game", "/x/game", false}));

TEST(Utf8Path, RoundTripsNonAsciiText) {
    const std::string text = "/home/игрок/.quillmarsh";
    EXPECT_EQ(paths::to_utf8(paths::from_utf8(text)), text);
}

}  // namespace
}  // namespace qm
