/*
 * Checks which relative paths may be placed below a folder and in which form they come back. Each
 * case gives an input and the expected path, where an empty expectation means refusal. For an
 * accepted path the test also joins it to a base folder and normalises the result, to show that it
 * stays inside.
 */
#include "sync/relative_path.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qm {
namespace {

struct PathCase {
    std::string relative;
    std::string joined;  // generic form of the accepted path; "" when refused
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << "[" << c.relative << "] -> [" << c.joined << "]"; }

class SafeRelativePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SafeRelativePath, RefusesEveryWayOutOfTheFolder) {
    auto p = sync::safe_relative_path(GetParam().relative);
    // An accepted path cannot have an empty form here, so the empty text is free to mean
    // "refused".
    if (GetParam().joined.empty()) {
        // The message is built only when the check fails, that is when p holds a path, so reading
        // p here is valid.
        EXPECT_FALSE(p.has_value()) << p->generic_string();
        return;
    }
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->generic_string(), GetParam().joined);
    EXPECT_TRUE(p->is_relative());
    // Joined onto a folder, it stays below it.
    auto joined = (std::filesystem::path("/base") / *p).lexically_normal().generic_string();
    // The slash at the end matters: without it a sibling such as "/base2" would pass, and so would
    // a result equal to the base folder.
    EXPECT_TRUE(joined.starts_with("/base/")) << joined;
}

// Backslashes count as separators, also on systems where they are ordinary characters. Dots are
// refused only as a whole component, so "a..b/..c/d.." passes while "mods/.." does not, although
// it would stay at the base. The length 12 keeps the zero byte inside the string: 6 characters,
// the zero and 5 more.
INSTANTIATE_TEST_SUITE_P(
    Store, SafeRelativePath,
    ::testing::Values(PathCase{"mods/jei.jar", "mods/jei.jar"},
                      PathCase{"config\\forge\\client.toml", "config/forge/client.toml"},
                      PathCase{"options.txt", "options.txt"},
                      PathCase{"конфиг/файл ё.txt", "конфиг/файл ё.txt"},
                      PathCase{"a..b/..c/d..", "a..b/..c/d.."},
                      PathCase{".hidden/.x", ".hidden/.x"},
                      PathCase{"", ""},
                      PathCase{"/etc/passwd", ""},
                      PathCase{"\\Windows\\system32", ""},
                      PathCase{"\\\\server\\share\\x", ""},
                      PathCase{"//server/share/x", ""},
                      PathCase{"C:\\Windows", ""},
                      PathCase{"C:evil.dll", ""},
                      PathCase{"mods/a.jar:stream", ""},
                      PathCase{"..", ""},
                      PathCase{"../outside", ""},
                      PathCase{"mods/../../outside", ""},
                      PathCase{"mods\\..\\..\\outside", ""},
                      PathCase{"mods/..", ""},
                      PathCase{"./mods/a.jar", ""},
                      PathCase{"mods//a.jar", ""},
                      PathCase{"mods/", ""},
                      PathCase{std::string("mods/a\0b.jar", 12), ""},
                      PathCase{"mods/a\nb.jar", ""}));

}  // namespace
}  // namespace qm
