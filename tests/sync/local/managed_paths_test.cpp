/*
 * Exercises the rules that decide which files of a build folder may be deleted, first as pure
 * functions and then on real folders. Tables cover the matching of paths to patterns, the
 * no-overwrite list, the fixed folders and the names of unfinished downloads. The CleanUp fixture
 * then builds a tree, hands over the set of expected paths with three lists and checks the
 * returned count, what is left on disk and, in places, the log. Links, undeletable files and the
 * plain walk come last, with parts that differ by platform.
 */
#include "sync/managed_paths.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "common/log.hpp"
#include "support/support.hpp"
#include "support/log_capture.hpp"
#include "sync/s3_download.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

// ---- patterns ----

struct PatternCase {
    std::string path;     // relative, as the mirror or the walk gives it
    std::string pattern;
    bool file_name_rule;  // ignored and no-overwrite lists: yes; protected list: no
    bool matches;
};
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << "[" << c.path << "] ~ [" << c.pattern << "] name-rule=" << c.file_name_rule << " -> " << c.matches;
}

class PathPattern : public ::testing::TestWithParam<PatternCase> {};
TEST_P(PathPattern, Matches) {
    const auto& c = GetParam();
    // The path is normalised first but the pattern goes in raw, so trimming the slashes of
    // "/config/" and ignoring the case of "CONFIG" are left to path_matches_pattern.
    EXPECT_EQ(sync::path_matches_pattern(sync::normalize_relative_path(c.path), c.pattern, c.file_name_rule), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Manifest, PathPattern,
    ::testing::Values(
        // The folder forms all stand for the folder with everything below it.
        PatternCase{"config/a/b.cfg", "config", false, true}, PatternCase{"config/a/b.cfg", "config/", false, true},
        PatternCase{"config/a/b.cfg", "/config", false, true}, PatternCase{"config/a/b.cfg", "config/*", false, true},
        PatternCase{"config/a/b.cfg", "config/**", false, true}, PatternCase{"config/a/b.cfg", "CONFIG", false, true},
        PatternCase{"config/a/b.cfg", "\\config\\", false, true},
        PatternCase{"config/a/b.cfg", "config/*/**", false, true},
        PatternCase{"Config\\A.cfg", "config", false, true},
        PatternCase{"/config/a.cfg", "config", false, true},
        PatternCase{"config", "config/**", false, true},
        // They differ only in the file-name rule.
        PatternCase{"x/config", "config", true, true}, PatternCase{"x/config", "/config/", true, true},
        PatternCase{"x/config", "CONFIG", true, true}, PatternCase{"x/config", "config/**", true, false},
        PatternCase{"x/config", "config/*", true, false}, PatternCase{"x/config", "config", false, false},
        // The file-name rule: ignored and no-overwrite lists only.
        PatternCase{"options.txt", "options.txt", false, true},
        PatternCase{"config/options.txt", "options.txt", true, true},
        PatternCase{"config/options.txt", "options.txt", false, false},
        PatternCase{"config/OPTIONS.TXT", "Options.txt", true, true},
        // Whole components from the start only.
        PatternCase{"saves/world/level.dat", "saves", true, true}, PatternCase{"mysaves/a", "saves", true, false},
        PatternCase{"savesx", "saves", true, false}, PatternCase{"a/saves/b", "saves", true, false},
        PatternCase{"config", "config/a", false, false},
        // No wild cards beyond trailing "/*" and "/**".
        PatternCase{"mods/a.jar", "*.jar", true, false}, PatternCase{"mods/*.jar", "*.jar", true, true},
        PatternCase{"config/a", "**", true, false}, PatternCase{"**", "**", true, true},
        PatternCase{"config/a", "c?nfig", false, false},
        // Patterns that are empty once prepared match nothing.
        PatternCase{"a.txt", "/", true, false}, PatternCase{"a.txt", "", true, false},
        PatternCase{"a.txt", "///", true, false}, PatternCase{"", "", true, false},
        // Unicode letters are lower-cased too.
        PatternCase{"КОНФИГ/файл", "конфиг", false, true}, PatternCase{"Ёлка", "ёлка", false, true}));

struct NoOverwriteCase {
    std::string path;
    std::vector<std::string> patterns;
    bool keep;
};
void PrintTo(const NoOverwriteCase& c, std::ostream* os) {
    *os << "[" << c.path << "] patterns=" << c.patterns.size() << " -> " << c.keep;
}

class NoOverwrite : public ::testing::TestWithParam<NoOverwriteCase> {};
TEST_P(NoOverwrite, NeverInsideTheFixedFolders) {
    EXPECT_EQ(sync::is_path_no_overwrite(GetParam().path, GetParam().patterns), GetParam().keep);
}

const std::vector<std::string> kDefaultNoOverwrite{"options.txt", "optionsof.txt"};

// The fixed folders win over the list even when a pattern spells out the full path, as
// "mods/foo.jar" does. "modsx/foo.jar" is kept because the folder name has to agree as a whole,
// and the last row matches through its second pattern after the first has failed.
INSTANTIATE_TEST_SUITE_P(
    Manifest, NoOverwrite,
    ::testing::Values(NoOverwriteCase{"options.txt", kDefaultNoOverwrite, true},
                      NoOverwriteCase{"optionsof.txt", kDefaultNoOverwrite, true},
                      NoOverwriteCase{"config/options.txt", kDefaultNoOverwrite, true},
                      NoOverwriteCase{"servers.dat", kDefaultNoOverwrite, false},
                      NoOverwriteCase{"options.txt", {}, false},
                      NoOverwriteCase{"mods/options.txt", kDefaultNoOverwrite, false},
                      NoOverwriteCase{"mods/foo.jar", {"mods/foo.jar"}, false},
                      NoOverwriteCase{"Mods\\foo.jar", {"foo.jar"}, false},
                      NoOverwriteCase{"natives", {"natives"}, false},
                      NoOverwriteCase{"coremods/x", {"x"}, false},
                      NoOverwriteCase{"libraries/a/b.jar", {"b.jar"}, false},
                      NoOverwriteCase{"modsx/foo.jar", {"foo.jar"}, true},
                      NoOverwriteCase{"config/a.cfg", {"nothing", "config/**"}, true}));

struct FixedCase {
    std::string path;
    bool fixed;
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << "[" << c.path << "] -> " << c.fixed; }
class FixedFolder : public ::testing::TestWithParam<FixedCase> {};
TEST_P(FixedFolder, ByWholeComponent) {
    EXPECT_EQ(sync::is_in_fixed_folder(sync::normalize_relative_path(GetParam().path)), GetParam().fixed);
}
// Case and backslashes are evened out before the look-up, and just the first component counts:
// "config/mods/a" is not fixed, and "mod" and "modsx/a" show that a shorter or longer name is not
// enough.
INSTANTIATE_TEST_SUITE_P(Manifest, FixedFolder,
                         ::testing::Values(FixedCase{"mods", true}, FixedCase{"Mods/X.jar", true},
                                           FixedCase{"\\natives\\a.so", true}, FixedCase{"coremods/a", true},
                                           FixedCase{"libraries/a/b.jar", true}, FixedCase{"modsx/a", false},
                                           FixedCase{"config/mods/a", false}, FixedCase{"mod", false}));

struct LeftoverCase {
    std::string name;
    bool leftover;
};
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << "[" << c.name << "] -> " << c.leftover; }
class DownloadLeftover : public ::testing::TestWithParam<LeftoverCase> {};
TEST_P(DownloadLeftover, OnlyTheDownloadsOwnForm) {
    EXPECT_EQ(sync::is_download_leftover(GetParam().name), GetParam().leftover);
}
const std::string kHex = "0123456789abcdef0123456789abcdef";
// The accepted form is a non-empty stem, a dot, 32 lower-case hexadecimal digits and ".part". A
// looser form would let the clean-up delete a file such as "world.part", since leftovers are
// removed even from ignored folders.
INSTANTIATE_TEST_SUITE_P(
    Sync, DownloadLeftover,
    ::testing::Values(LeftoverCase{"jei." + kHex + ".part", true}, LeftoverCase{"servers." + kHex + ".part", true},
                      LeftoverCase{"a.b." + kHex + ".part", true}, LeftoverCase{"x." + kHex + ".part", true},
                      LeftoverCase{"." + kHex + ".part", false},               // no stem
                      LeftoverCase{"jei." + kHex + ".PART", false},            // exact suffix
                      LeftoverCase{"jei.0123456789ABCDEF0123456789ABCDEF.part", false},
                      LeftoverCase{"jei." + kHex.substr(1) + ".part", false},  // 31 digits
                      LeftoverCase{"jei-" + kHex + ".part", false},
                      LeftoverCase{"jei.0123456789abcdef0123456789abcdeg.part", false},
                      LeftoverCase{"world.part", false}, LeftoverCase{"save.zip.part", false},
                      LeftoverCase{".part", false}, LeftoverCase{"", false}));

// Ties the maker of the names to their recogniser: if one changed its form alone, unfinished
// downloads would no longer be cleaned away. The targets include one without an extension, one
// that starts with a dot and one with several dots, where the stem is easily lost.
TEST(DownloadLeftoverForm, MatchesTheDownloadsOwnTemporaryFiles) {
    for (std::string target : {"mods/jei.jar", "servers.dat", "options", "config/.hidden", "a.b.c"}) {
        auto part = sync::temporary_download_path(target);
        EXPECT_TRUE(sync::is_download_leftover(part.filename().string())) << part;
    }
}

// ---- the walk and the clean-up ----

std::vector<std::string> sorted_generic(std::vector<fs::path> paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Every regular file below a folder, as sorted relative paths (links not followed).
std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> out;
    // The iterator's default options do not descend into linked folders, so a link loop cannot
    // trap it.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status looks at the entry itself; with status a link to a file would be listed
        // as a file.
        if (fs::is_regular_file(it->symlink_status())) out.push_back(fs::relative(it->path(), root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

using test::LogCapture;

struct Lists {
    // natives and coremods are missing here, yet their files are managed: the fixed folders do not
    // depend on this list.
    std::vector<std::string> protected_paths{"mods",           "config",    "scripts",         "kubejs",
                                             "defaultconfigs", "libraries", "patchouli_books", "openloader"};
    std::vector<std::string> ignored_paths{"options.txt", "optionsof.txt", "saves",         "screenshots",
                                           "logs",        "crash-reports", "resourcepacks", "shaderpacks"};
    std::vector<std::string> no_overwrite_paths{"options.txt", "optionsof.txt"};
};

// GoogleTest makes a new fixture for each test, so a test may change the lists freely, as long as
// it does so before clean(), which passes them as they are at the call.
class CleanUp : public ::testing::Test {
protected:
    test::TempDir dir;
    // Initialised from dir, which therefore has to be declared first. The folder itself is not
    // made here, and MissingBuildFolderGivesZero relies on that.
    fs::path build = dir / "clients" / "alpha";
    Lists lists;

    void make(std::initializer_list<std::string> files) {
        for (const auto& f : files) test::write_file(build / f, "x");
    }
    std::size_t clean(const std::unordered_set<std::string>& expected) {
        return sync::clean_unauthorized_files(build, expected, lists.protected_paths, lists.ignored_paths,
                                              lists.no_overwrite_paths);
    }
};

TEST_F(CleanUp, DefaultListsDeleteOnlyUnlistedManagedFiles) {
    const std::string hex = kHex;
    // 25 files are made: 14 stay, 9 are deleted and counted, and the 2 leftovers with the hex name
    // go uncounted. One leftover lies in saves, an ignored folder, which does not spare it.
    make({"mods/jei.jar", "mods/cheat.jar", "Mods/Upper.jar", "config/user.cfg", "config/listed.cfg",
          "config/options.txt", "options.txt", "optionsof.txt", "saves/world/level.dat", "screenshots/a.png",
          "logs/latest.log", "resourcepacks/pack.zip", "resourcepacks/cheat.jar", "natives/x.so", "coremods/c.jar",
          "libraries/authlib-injector.jar", "libraries/net/lib.jar", "scripts/s.zs", "minecraft.jar", "servers.dat",
          "mods/jei." + hex + ".part", "saves/w." + hex + ".part", "mods/stray.part", "resourcepacks/big.part",
          "mods/MOD.JAR"});
    LogCapture logs;
    // mods/mod.jar is expected but the disk has MOD.JAR: expected paths are compared with their
    // case, while folder names such as Mods are matched without it.
    auto deleted = clean({"mods/jei.jar", "config/listed.cfg", "libraries/net/lib.jar", "mods/mod.jar"});

    // minecraft.jar and servers.dat match none of the lists and lie in no managed folder, so they
    // stay although nothing expects them.
    EXPECT_EQ(files_below(build),
              (std::vector<std::string>{"config/listed.cfg", "config/options.txt", "libraries/net/lib.jar",
                                        "logs/latest.log", "minecraft.jar", "mods/jei.jar", "options.txt",
                                        "optionsof.txt", "resourcepacks/big.part", "resourcepacks/cheat.jar",
                                        "resourcepacks/pack.zip", "saves/world/level.dat", "screenshots/a.png",
                                        "servers.dat"}));
    // Unlisted: cheat, Upper (the folder's case does not matter), user.cfg, x.so, c.jar, authlib-injector,
    // s.zs, stray.part (not a download's own leftover), MOD.JAR (case differs from the listed path).
    EXPECT_EQ(deleted, 9u);
    auto text = logs.text();
    EXPECT_NE(text.find("Anti-tamper: удалён несанкционированный файл: mods/cheat.jar"), std::string::npos) << text;
#ifdef _WIN32
    // One folder for both spellings there, named as it was made first.
    EXPECT_NE(text.find("Anti-tamper: удалён несанкционированный файл: mods/Upper.jar"), std::string::npos);
#else
    EXPECT_NE(text.find("Anti-tamper: удалён несанкционированный файл: Mods/Upper.jar"), std::string::npos);
#endif
    EXPECT_EQ(text.find(hex), std::string::npos);  // leftovers go without a line
    EXPECT_TRUE(fs::is_directory(build / "scripts"));  // folders stay, empty or not
}

TEST_F(CleanUp, EmptyProtectedListLeavesOnlyTheFixedFoldersManaged) {
    lists.protected_paths.clear();
    make({"scripts/s.zs", "config/user.cfg", "mods/a.jar", "coremods/b.jar", "natives/c.so", "libraries/d.jar"});
    // scripts is managed through the protected list alone, so with that list empty it is left, and
    // the four fixed folders give one deletion each.
    EXPECT_EQ(clean({}), 4u);
    EXPECT_EQ(files_below(build), (std::vector<std::string>{"config/user.cfg", "scripts/s.zs"}));
}

TEST_F(CleanUp, ListsHaveNoEffectInsideTheFixedFolders) {
    lists.ignored_paths = {"mods/foo.jar", "bar.jar"};
    lists.no_overwrite_paths = {"mods/foo.jar", "bar.jar"};
    make({"mods/foo.jar", "mods/bar.jar", "config/bar.jar"});
    EXPECT_EQ(clean({}), 2u);
    EXPECT_EQ(files_below(build), std::vector<std::string>{"config/bar.jar"});
}

TEST_F(CleanUp, ProtectedFileNamePatternDoesNotReachIntoFolders) {
    lists.protected_paths = {"options.txt"};
    // This list and the next both name options.txt and would keep the file at the root, hiding
    // what the protected pattern does.
    lists.ignored_paths.clear();
    lists.no_overwrite_paths.clear();
    make({"options.txt", "config/options.txt"});
    // The pattern matches just the file at the root; with the file-name rule the count would be 2.
    EXPECT_EQ(clean({}), 1u);
    EXPECT_EQ(files_below(build), std::vector<std::string>{"config/options.txt"});
}

TEST_F(CleanUp, MissingBuildFolderGivesZero) { EXPECT_EQ(clean({"mods/a.jar"}), 0u); }

// The links below are made with std::filesystem, which the Windows build's C++ library (mingw's libstdc++)
// cannot do there ("Function not implemented"), and Wine 8 makes none through CreateSymbolicLinkW either (it
// reports success and makes nothing): these tests run on Linux only.
#ifndef _WIN32
TEST_F(CleanUp, LinkedFolderOutsideIsNeverEntered) {
    auto outside = dir / "player-mods";
    test::write_file(outside / "precious.jar", "mine");
    test::write_file(outside / "deep" / "x.cfg", "mine");
    make({"mods/stray.jar"});
    fs::create_directories(build / "config");
    fs::create_directory_symlink(outside, build / "mods" / "linked");
    fs::create_directory_symlink(outside, build / "config" / "linked");

    // The one deletion is the stray file beside the link. Entering either link would raise the
    // count to 3, since neither file of the outside folder is expected.
    EXPECT_EQ(clean({}), 1u);
    EXPECT_EQ(files_below(outside), (std::vector<std::string>{"deep/x.cfg", "precious.jar"}));
    EXPECT_TRUE(fs::is_symlink(build / "mods" / "linked"));
    EXPECT_FALSE(fs::exists(build / "mods" / "stray.jar"));
}

TEST_F(CleanUp, LinkedFolderInsideIsDeletedFromOnlyThroughItsRealPath) {
    make({"config/real/listed.cfg", "config/real/stray.cfg"});
    fs::create_directory_symlink(build / "config" / "real", build / "config" / "alias");
    // Walked through alias, listed.cfg would appear as config/alias/listed.cfg, which is not
    // expected, and its deletion would take the real file. stray.cfg is counted once, through
    // config/real.
    EXPECT_EQ(clean({"config/real/listed.cfg"}), 1u);
    EXPECT_TRUE(fs::exists(build / "config" / "real" / "listed.cfg"));
}

TEST_F(CleanUp, LinkedFileIsRemovedAsALinkOnly) {
    auto outside = dir / "keep.jar";
    test::write_file(outside, "mine");
    fs::create_directories(build / "mods");
    fs::create_symlink(outside, build / "mods" / "link.jar");
    fs::create_symlink(dir / "absent", build / "mods" / "broken.jar");
    // link.jar leads to a regular file, so it is treated as one and counted, but removing a link
    // leaves its target alone.
    EXPECT_EQ(clean({}), 1u);
    EXPECT_FALSE(fs::is_symlink(build / "mods" / "link.jar"));
    EXPECT_EQ(test::read_file(outside), "mine");
    EXPECT_TRUE(fs::is_symlink(build / "mods" / "broken.jar"));  // not a file: the walk skips it
}

TEST_F(CleanUp, SurvivesLinkLoops) {
    make({"mods/a/stray.jar", "config/keep.cfg"});
    // Three kinds of loop: up leads from inside mods to the root, back joins config to mods, and
    // loop1 and loop2 point at each other, so resolving either ends in an error instead of a
    // folder.
    fs::create_directory_symlink(build, build / "mods" / "a" / "up");
    fs::create_directory_symlink(build / "mods", build / "config" / "back");
    fs::create_directory_symlink(build / "loop2", build / "loop1");
    fs::create_directory_symlink(build / "loop1", build / "loop2");
    EXPECT_EQ(clean({"config/keep.cfg"}), 1u);
    EXPECT_EQ(files_below(build), std::vector<std::string>{"config/keep.cfg"});
}
#endif

#ifdef _WIN32
// Makes deleting inside a folder fail: on Windows an open file cannot be deleted (the C library opens files
// without sharing their deletion), so each file of the folder is held open while the lock lives.
struct FolderLock {
    std::vector<std::ifstream> held;
    bool locked = false;
    explicit FolderLock(const fs::path& folder) {
        for (const auto& entry : fs::directory_iterator(folder)) held.emplace_back(entry.path(), std::ios::binary);
        // all_of is true for an empty range, so an empty folder is ruled out first: nothing would
        // be held.
        locked = !held.empty() && std::all_of(held.begin(), held.end(), [](const auto& f) { return f.is_open(); });
    }
};
#else
// Makes deleting inside a folder fail, also for root: the immutable attribute where the file system has it,
// else a folder without write permission. False when neither works here.
bool lock_folder(const fs::path& folder) {
    if (test::run({"chattr", "+i", folder.string()}).code == 0) return true;
    std::error_code ec;
    // Removing a file needs write permission on its folder, not on the file; read and execute stay
    // so that the walk can still list the folder and look at its entries.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, ec);
    // True just says that the mode was changed. Root is not bound by it, so
    // FailedDeletionIsNotCounted first tries a real deletion.
    return !ec;
}
void unlock_folder(const fs::path& folder) {
    // The attribute goes first, since an immutable folder refuses a change of its mode; both steps
    // run whichever lock was used, and their results are ignored.
    test::run({"chattr", "-i", folder.string()});
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, ec);
}

// Unlocks the folder when the test ends, however it ends, so that the temporary folder can go.
struct FolderLock {
    fs::path folder;
    bool locked;
    // Members are set in the order of their declaration, so lock_folder gets the member after f
    // has been moved into it; with locked declared first it would read a folder not yet
    // constructed.
    explicit FolderLock(fs::path f) : folder(std::move(f)), locked(lock_folder(folder)) {}
    ~FolderLock() { unlock_folder(folder); }
};
#endif

TEST_F(CleanUp, FailedDeletionIsNotCounted) {
    auto probe = dir / "probe";
    test::write_file(probe / "f", "x");
    bool can_fail = false;
    {
        FolderLock lock(probe);
        std::error_code ec;
        // remove gives false both for a failure and for a missing file; f was just written, so
        // false here means that the deletion was refused.
        can_fail = lock.locked && !fs::remove(probe / "f", ec);
    }
    ASSERT_TRUE(can_fail) << "no way to make a deletion fail here: as root, chattr (e2fsprogs, scripts/setup) on a "
                             "file system with the immutable attribute is needed";

    make({"mods/locked/a.jar", "mods/b.jar"});
    LogCapture logs;
    std::size_t deleted = 0;
    {
        FolderLock lock(build / "mods" / "locked");
        ASSERT_TRUE(lock.locked);
        deleted = clean({});
    }
    // b.jar alone counts: the failed a.jar must neither keep it from being deleted nor be named in
    // the log.
    EXPECT_EQ(deleted, 1u);
    EXPECT_TRUE(fs::exists(build / "mods" / "locked" / "a.jar"));
    EXPECT_FALSE(fs::exists(build / "mods" / "b.jar"));
    EXPECT_EQ(logs.text().find("a.jar"), std::string::npos);
}

TEST(Walk, ListsFilesRelativeToTheRootAndSkipsLinksToFolders) {
    test::TempDir dir;
    test::write_file(dir / "root" / "a.txt", "x");
    test::write_file(dir / "root" / "sub" / "b.txt", "x");
    test::write_file(dir / "root" / "sub" / "deeper" / "c.txt", "x");
    test::write_file(dir / "outside" / "o.txt", "x");
#ifndef _WIN32  // see above: no links from std::filesystem on Windows
    fs::create_directory_symlink(dir / "outside", dir / "root" / "sub" / "out");
    fs::create_directory_symlink(dir / "root", dir / "root" / "self");
#endif

    // out leads to a folder beside the root and self back to the root; followed, they would add
    // sub/out/o.txt and list the root's files again below self.
    EXPECT_EQ(sorted_generic(sync::collect_local_files(dir / "root")),
              (std::vector<std::string>{"a.txt", "sub/b.txt", "sub/deeper/c.txt"}));
    // The second argument sets where the walk starts, but the paths stay relative to the first:
    // "sub/b.txt", not "b.txt".
    EXPECT_EQ(sorted_generic(sync::walk_dir_recursive(dir / "root", dir / "root" / "sub")),
              (std::vector<std::string>{"sub/b.txt", "sub/deeper/c.txt"}));
    // A missing root and a root that is a file both give an empty list instead of an exception.
    EXPECT_TRUE(sync::collect_local_files(dir / "absent").empty());
    EXPECT_TRUE(sync::collect_local_files(dir / "root" / "a.txt").empty());
}

}  // namespace
}  // namespace qm
