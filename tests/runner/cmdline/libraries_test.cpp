/*
 * Pins the version order and the jar walks that a classpath is built from. One table feeds the
 * version comparison both ways round. The walk tests lay files out under a temporary build's
 * libraries folder and compare the returned paths, made relative, with a fixed order.
 * Deduplication rests on both parts, since it walks the tree and then ranks version folders, and
 * it is checked through the kept jars as well as through one log warning for each dropped jar.
 */
#include "runner/libraries.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "fixture.hpp"

namespace qm {
namespace {

using cmdline_test::Build;
using cmdline_test::LogCapture;
namespace fs = std::filesystem;

// The views point at string literals, which live as long as the program, so the parameters stay
// valid while gtest holds them.
struct VersionCase {
    std::string_view newer, older;
};
// gtest finds this through the type's namespace; without it a failing case would be shown as raw
// bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.newer << " > " << c.older; }

class MavenVersions : public ::testing::TestWithParam<VersionCase> {};
TEST_P(MavenVersions, OrdersBothWays) {
    // Both directions are needed: a comparison that answered "greater" whatever the order of its
    // arguments would pass the first line alone.
    EXPECT_EQ(runner::compare_maven_versions(GetParam().newer, GetParam().older), std::strong_ordering::greater);
    EXPECT_EQ(runner::compare_maven_versions(GetParam().older, GetParam().newer), std::strong_ordering::less);
}
// The number lists are compared first and the bytes only break a tie. "1.2-rc1" gives 1, 2, 1 and
// beats 1, 2, while "1.0-SNAPSHOT" and "1.0" both give 1, 0, so the longer text wins. The last
// pair is the top of the unsigned 64-bit range and its neighbour.
INSTANTIATE_TEST_SUITE_P(
    Table, MavenVersions,
    ::testing::Values(VersionCase{"3.10", "3.2.1"},          // numbers, not text: 10 > 2
                      VersionCase{"1.0.0", "1.0"},            // a longer list with the same prefix
                      VersionCase{"1.2-rc1", "1.2"},          // the rc number counts
                      VersionCase{"1.0-beta", "1.0-alpha"},   // same numbers: bytes decide
                      VersionCase{"1.0-SNAPSHOT", "1.0"},     // same numbers, proper prefix
                      VersionCase{"1", "01"},                 // same number, "1" > "0" as bytes
                      VersionCase{"beta", "alpha"},           // no digits at all
                      VersionCase{"2", "1.99999999999999999999999"},  // a run beyond 64 bits is left out
                      VersionCase{"18446744073709551615", "18446744073709551614"}));

TEST(MavenVersions, OnlyIdenticalTextsAreEqual) {
    EXPECT_EQ(runner::compare_maven_versions("1.2.3", "1.2.3"), std::strong_ordering::equal);
    // Both texts give the numbers 1, 2, 3, so only the byte comparison keeps them apart.
    EXPECT_NE(runner::compare_maven_versions("1.2.3", "1-2-3"), std::strong_ordering::equal);
}

// Keeps the order of the input, so the callers check the walk order too. The path is cut as text
// without touching the disk, so a link stays visible under its own name.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(base).generic_string());
    return out;
}

// Folder "a" comes before "a.jar" because single names are compared; whole paths would put "a.jar"
// first, as '.' sorts below '/'. By the std::filesystem rule ".jar" is a bare name without an
// extension, while "..jar" has the extension ".jar".
TEST(JarWalk, NameOrderDepthFirstWithTheJarExtensionRule) {
    Build b;
    for (const char* f : {"b.jar", "a/z.JAR", "a/y/x.jar", "a/readme.txt", "c.jar.bak", ".jar", "d.tar.jar", "..jar",
                          "a.jar"})
        b.file(fs::path("libraries") / f);
    EXPECT_EQ(relative(runner::collect_jar_files(b.libraries()), b.libraries()),
              (std::vector<std::string>{"..jar", "a/y/x.jar", "a/z.JAR", "a.jar", "b.jar", "d.tar.jar"}));
}

// Either word in the name is enough: lib-installer.jar gets in without "forge" and
// neoforge-21.1.jar without "installer". The .zip and .bak files fail on the extension, whatever
// their names say.
TEST(JarWalk, InstallerTest) {
    Build b;
    for (const char* f : {"net/Forge-1.20.1-Installer.JAR", "forge-installer.zip", "x/neoforge-21.1.jar",
                          "lib-installer.jar", "plain.jar", "FORGE.jar.bak"})
        b.file(fs::path("libraries") / f);
    EXPECT_EQ(relative(runner::collect_installer_jars(b.libraries()), b.libraries()),
              (std::vector<std::string>{"lib-installer.jar", "net/Forge-1.20.1-Installer.JAR", "x/neoforge-21.1.jar"}));
}

TEST(JarWalk, MissingFolderGivesNothing) {
    // No file is added, so there is no libraries folder. A directory iterator throws on a missing
    // folder unless it is given an error code, and such an exception would fail this test.
    Build b;
    EXPECT_TRUE(runner::collect_jar_files(b.libraries()).empty());
    EXPECT_TRUE(runner::collect_installer_jars(b.libraries()).empty());
    EXPECT_TRUE(runner::collect_deduplicated_libraries(b.libraries()).empty());
}

TEST(JarWalk, LinkBackIntoTheWalkEnds) {
    Build b;
    b.file("libraries/a/lib.jar");
    // The link leads to a folder that the walk is still inside; following it would yield
    // a/loop/a/lib.jar and so on without end.
    fs::create_directory_symlink(b.libraries(), b.libraries() / "a" / "loop");
    fs::create_directory_symlink(b.libraries() / "a", b.libraries() / "b");  // a link elsewhere is walked
    EXPECT_EQ(relative(runner::collect_jar_files(b.libraries()), b.libraries()),
              (std::vector<std::string>{"a/lib.jar", "b/lib.jar"}));
}

// The name becomes part of the gtest case name, so it may hold only letters, digits and
// underscores.
struct DedupCase {
    std::string name;
    std::vector<std::string> files;     // below the libraries folder
    std::vector<std::string> kept;      // in walk order
    std::vector<std::string> warnings;  // "jar (newest)"
};
void PrintTo(const DedupCase& c, std::ostream* os) { *os << c.name; }

class Deduplication : public ::testing::TestWithParam<DedupCase> {};
TEST_P(Deduplication, KeepsTheNewestVersionFolderOfEachArtifact) {
    Build b;
    for (const auto& f : GetParam().files) b.file(fs::path("libraries") / f);
    LogCapture logs;
    EXPECT_EQ(relative(runner::collect_deduplicated_libraries(b.libraries()), b.libraries()), GetParam().kept);
    for (const auto& w : GetParam().warnings) {
        // Splits at the first space, so "org/lib/1.2/lib-1.2.jar 1.10" gives the dropped jar and
        // the version that beat it. A path with a space in it would be cut in the wrong place.
        auto space = w.find(' ');
        auto line = "Исключение устаревшей библиотеки из classpath: " + (b.libraries() / w.substr(0, space)).string() +
                    " (актуальная: " + w.substr(space + 1) + ")";
        EXPECT_TRUE(logs.contains(line)) << line << "\n" << logs.text();
    }
    auto count = [](const std::string& s, std::string_view part) {
        std::size_t n = 0;
        for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
        return n;
    };
    // The loop above finds the expected warnings; the total also catches a warning that no case
    // asked for.
    EXPECT_EQ(count(logs.text(), "Исключение устаревшей библиотеки"), GetParam().warnings.size());
}
// A jar's folder is its version and the folder above that is the artifact:
// org/lib/1.10/lib-1.10.jar is version 1.10 of org/lib. Names play no part in this, so alpha and
// beta compete as versions of "group", and beta wins by its bytes. A jar with fewer than two
// folders above it has no such pair and is kept.
INSTANTIATE_TEST_SUITE_P(
    Trees, Deduplication,
    ::testing::Values(
        DedupCase{"NumericNotText",
                  {"org/lib/1.2/lib-1.2.jar", "org/lib/1.10/lib-1.10.jar"},
                  {"org/lib/1.10/lib-1.10.jar"},
                  {"org/lib/1.2/lib-1.2.jar 1.10"}},
        DedupCase{"ClassifierJarsOfTheWinnerStay",
                  {"org/lwjgl/3.3.1/lwjgl-3.3.1.jar", "org/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                   "org/lwjgl/3.2.2/lwjgl-3.2.2.jar"},
                  {"org/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", "org/lwjgl/3.3.1/lwjgl-3.3.1.jar"},
                  {"org/lwjgl/3.2.2/lwjgl-3.2.2.jar 3.3.1"}},
        DedupCase{"SameVersionNameUnderOtherArtifactsDoesNotInterfere",
                  {"a/one/1.0/one.jar", "a/two/1.0/two.jar", "a/two/0.9/two.jar"},
                  {"a/one/1.0/one.jar", "a/two/1.0/two.jar"},
                  {"a/two/0.9/two.jar 1.0"}},
        DedupCase{"ShallowJarsAlwaysKept",
                  {"top.jar", "group/mid.jar", "group/other.jar"},
                  {"group/mid.jar", "group/other.jar", "top.jar"},
                  {}},
        DedupCase{"AnyFoldersSharingAParentCompete",
                  {"group/alpha/a.jar", "group/beta/b.jar"},
                  {"group/beta/b.jar"},
                  {"group/alpha/a.jar beta"}}),
    [](const auto& info) { return info.param.name; });

TEST(Classpath, JoinedWithThePlatformSeparator) {
    EXPECT_EQ(runner::build_classpath({}), "");
    EXPECT_EQ(runner::build_classpath({"/a/x.jar"}), "/a/x.jar");
    EXPECT_EQ(runner::build_classpath({"/a/x.jar", "/b/y.jar"}), "/a/x.jar:/b/y.jar");
    // The byte 0xFF cannot occur in UTF-8, so it turns into U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(runner::path_text(fs::path("/a/\xff.jar")), "/a/\xEF\xBF\xBD.jar");
}

}  // namespace
}  // namespace qm
