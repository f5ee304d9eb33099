// Which runtime and asset objects are taken, where they land, what is removed and what gets run bits.
#include <gtest/gtest.h>

#include "support/s3_test_util.hpp"
#include "support/support.hpp"
#include "sync/assets.hpp"
#include "sync/java_runtime.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Shows the prefix form that the label cases below pass in by hand.
TEST(JavaRuntimePrefix, UsesThePlatformWord) { EXPECT_EQ(sync::java_runtime_prefix(17), "launcher/java/17/linux/"); }

struct LabelCase {
    std::string name;
    std::string key;
    // Empty when the key must not be taken at all.
    std::optional<std::string> label;
};
// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class JavaObjectLabel : public ::testing::TestWithParam<LabelCase> {};
// The prefix is given with slashes while a key may use backslashes throughout, so the key's
// separators have to be turned before the prefix is compared.
TEST_P(JavaObjectLabel, IsTheSafePathBelowThePrefix) {
    EXPECT_EQ(sync::java_object_label(GetParam().key, "launcher/java/17/linux/"), GetParam().label);
}
// After the prefix is cut, "/release" loses its leading slash and stays usable, whereas
// "./bin/java" is refused although it would stay inside the folder. The drive form is refused on
// Linux too, and the bare prefix leaves no path to name a file.
INSTANTIATE_TEST_SUITE_P(
    Keys, JavaObjectLabel,
    ::testing::Values(LabelCase{"plain", "launcher/java/17/linux/bin/java", "bin/java"},
                      LabelCase{"backslashes", "launcher\\java\\17\\linux\\lib\\modules", "lib/modules"},
                      LabelCase{"mixed_after_prefix", "launcher/java/17/linux/lib\\security\\cacerts", "lib/security/cacerts"},
                      LabelCase{"leading_slashes_dropped", "launcher/java/17/linux//release", "release"},
                      LabelCase{"outside_prefix", "launcher/java/17/windows/bin/java.exe", std::nullopt},
                      LabelCase{"other_major", "launcher/java/8/linux/bin/java", std::nullopt},
                      LabelCase{"climbs_out", "launcher/java/17/linux/../../../../.bashrc", std::nullopt},
                      LabelCase{"climbs_out_by_backslash", "launcher/java/17/linux/bin\\..\\..\\x", std::nullopt},
                      LabelCase{"drive_form", "launcher/java/17/linux/C:/x", std::nullopt},
                      LabelCase{"dot_component", "launcher/java/17/linux/./bin/java", std::nullopt},
                      LabelCase{"prefix_itself", "launcher/java/17/linux/", std::nullopt}));

TEST(RemoveForeignJavaFiles, DeletesWhatIsNotListedAtAnyDepth) {
    test::TempDir dir;
    const auto java = dir / "java" / "17";
    // Two of these five are listed below, so three must go. The ".part" file shows that leftovers
    // of a download count as foreign even beside a listed file of a similar name.
    for (auto f : {"bin/java", "lib/modules", "lib/extra.jar", "stray.txt", "bin/java.3f2a.part"}) test::write_file(java / f, "x");
    test::write_file(dir / "outside" / "keep.txt", "x");
    // A walk that followed this link would find keep.txt, see that it is not listed and delete a
    // file outside the runtime.
    fs::create_directory_symlink(dir / "outside", java / "link");
    test::LogCapture logs;
    // The listed names are relative to the runtime folder and use slashes, the same form as the
    // object labels.
    auto removed = sync::remove_foreign_java_files(java, {"bin/java", "lib/modules"}, 17);
    // Counts extra.jar, stray.txt and the ".part" file; nothing is added for the link or its
    // target.
    EXPECT_EQ(removed, 3u);
    EXPECT_TRUE(fs::exists(java / "bin" / "java"));
    EXPECT_TRUE(fs::exists(java / "lib" / "modules"));
    EXPECT_FALSE(fs::exists(java / "lib" / "extra.jar"));
    EXPECT_FALSE(fs::exists(java / "stray.txt"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep.txt"));  // nothing reached through the link
    EXPECT_NE(logs.text().find("Удаление постороннего файла из Java 17: " + (java / "lib" / "extra.jar").string()),
              std::string::npos)
        << logs.text();
}

TEST(SetRuntimeRunBits, MarksBinAndTheHelpersOnly) {
    test::TempDir dir;
    const auto rt = dir / "java" / "17";
    for (auto f : {"bin/java", "bin/keytool", "lib/jspawnhelper", "lib/libjava.so", "lib/modules"}) {
        test::write_file(rt / f, "x");
        // Starting from read and write alone means that an execute bit seen later can come only
        // from the call under test.
        fs::permissions(rt / f, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The argument is the path of the executable, yet files under lib change as well: the runtime
    // folder is worked out from it.
    sync::set_runtime_run_bits(rt / "bin" / "java");
    auto runs = [&](const char* f) { return (fs::status(rt / f).permissions() & fs::perms::owner_exec) != fs::perms::none; };
    EXPECT_TRUE(runs("bin/java"));
    EXPECT_TRUE(runs("bin/keytool"));
    // The JVM starts this helper as a separate program to launch child processes, so it needs the
    // bit although it lies outside bin.
    EXPECT_TRUE(runs("lib/jspawnhelper"));
    // Shared libraries are loaded, not started, and need no execute bit.
    EXPECT_FALSE(runs("lib/libjava.so"));
    EXPECT_FALSE(runs("lib/modules"));
    EXPECT_TRUE((fs::status(rt / "bin/java").permissions() & fs::perms::others_exec) != fs::perms::none);
}

TEST(PlanAssetDownloads, TakesMissingAndResizedFilesInsideTheFolder) {
    test::TempDir dir;
    const auto assets = dir / "assets" / "1.20.1";
    // Five bytes here and two in the next file: the sizes decide below which of them is kept.
    test::write_file(assets / "objects" / "ab" / "same", "12345");
    test::write_file(assets / "objects" / "cd" / "short", "12");
    const std::string p = "launcher/assets/1.20.1/";
    // For "same", the first key's size of 4 would call for a download, but the later key gives 5,
    // which matches the disk, so nothing is queued. For "twice" there is no local file, and the
    // later key's size of 6 is the one planned.
    std::vector<sync::S3ObjectItem> listing{
        {p + "indexes/1.20.1.json", 10, "0a1b"},
        {p + "objects\\ab\\same", 4, ""},          // the same file as the next key, which decides for it
        {p + "objects/ab/same", 5, ""},            // right size: kept, whatever its content
        {p + "objects/cd/short", 5, ""},           // truncated: fetched again
        {p + "objects\\ef\\back", 3, ""},          // "\" separators land as "/"
        {p + "objects/", 0, ""},                   // folder marker
        {"launcher/assets/1.19/objects/x", 1, ""},  // another index
        {p + "../../escape", 1, ""},               // would leave the folder
        {p + "objects/C:evil", 1, ""},
        {p + "objects\\gh\\twice", 4, ""},         // two keys, one file: one download, of the later key
        {p + "objects/gh/twice", 6, ""},
    };
    auto plan = sync::plan_asset_downloads(listing, p, assets);
    // Four of the eleven entries remain, in listing order. The key keeps its backslashes because
    // the store knows it by that name, while the path and label use slashes. The last field is
    // passed on unchanged from the listing.
    std::vector<sync::QueuedFile> expected{
        {p + "indexes/1.20.1.json", assets / "indexes" / "1.20.1.json", "indexes/1.20.1.json", 10, "0a1b"},
        {p + "objects/cd/short", assets / "objects" / "cd" / "short", "objects/cd/short", 5, ""},
        {p + "objects\\ef\\back", assets / "objects" / "ef" / "back", "objects/ef/back", 3, ""},
        {p + "objects/gh/twice", assets / "objects" / "gh" / "twice", "objects/gh/twice", 6, ""},
    };
    EXPECT_EQ(plan, expected);
    EXPECT_EQ(sync::asset_index_file(assets, "1.20.1"), assets / "indexes" / "1.20.1.json");
    EXPECT_EQ(sync::assets_marker_file(assets, "1.20.1"), assets / ".synced_1.20.1");
    EXPECT_EQ(sync::assets_prefix("1.20.1"), p);
}

}  // namespace
}  // namespace qm
