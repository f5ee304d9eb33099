/*
 * Drives the move of a game folder to a new place and checks both the events it reports and what
 * is left on disk. A move runs in a worker that sends events through a bounded stream: Started
 * once the files are listed, a Progress for each copied file, and Finished last with the target or
 * an error. Refused or trivial moves send Finished alone. The old files are deleted only after all
 * the copies succeeded, so the failure tests check that the source is still whole. The helper
 * steps for listing files and clearing empty folders are tested directly at the end.
 */
#include "main/migration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "common/paths.hpp"
#include "support/support.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using migration::Finished;
using migration::MigrationEvent;
using migration::Progress;
using migration::Started;

// Takes the stream by value, so it is read to its end and destroyed before the events are
// returned. Tests can then inspect the disk without racing the worker.
std::vector<MigrationEvent> drain(migration::MigrationStream stream) {
    std::vector<MigrationEvent> out;
    while (auto e = stream.next()) out.push_back(std::move(*e));
    return out;
}

// The default data folder matches no test folder, so config.toml and session.json get no special
// treatment unless a test names the data folder itself.
std::vector<MigrationEvent> move(const fs::path& old_dir, const fs::path& target, const fs::path& data_dir = "/nowhere") {
    return drain(migration::start_game_dir_migration(old_dir, target, data_dir));
}

// Every file and link below the folder, as sorted relative paths.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    // The iterator does not descend into linked folders, but is_directory() looks through a link.
    // The extra is_symlink() test is what lists a link to a folder as an entry. Plain folders are
    // left out.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_directory() || it->is_symlink()) out.push_back(paths::forward_slashes(paths::to_utf8(it->path().lexically_relative(dir))));
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t file_count(const fs::path& dir) { return tree(dir).size(); }

// std::get throws when the last event is not Finished, so each use also checks how the stream
// ended. The returned reference points into the vector, which must therefore outlive it.
const Finished& finished(const std::vector<MigrationEvent>& events) {
    EXPECT_FALSE(events.empty());
    return std::get<Finished>(events.back());
}

// Gives a success a visible text, so that comparing it with an expected error fails with a
// readable message.
std::string error_of(const std::vector<MigrationEvent>& events) {
    const auto& f = finished(events);
    return f.outcome.ok() ? "<success>" : f.outcome.error();
}

// The temporary folder must be declared first because the two paths are built from it. Neither
// path is created here. The old folder sits two levels down so that its parent and grandparent are
// still inside the temporary folder.
struct Fixture : ::testing::Test {
    test::TempDir dir;
    fs::path old_dir = dir / "g" / "game";
    fs::path target = dir / "new";
};

// Moves refused or settled before any file is listed.
struct CheckCase {
    std::string name;
    std::string target;               // relative to the temporary folder
    std::optional<std::string> link;  // made first: this name (relative to it) links to `link_to`
    std::string link_to;
    std::optional<std::string> error;  // nothing: Finished with the target
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Checks : public Fixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checks, EndWithOneEventAndChangeNothing) {
    const auto& c = GetParam();
    test::write_file(old_dir / "mods" / "a.jar", "a");
    test::write_file(dir / "g" / "game" / "b.txt", "b");
    if (c.link) {
        fs::create_directories((dir / *c.link).parent_path());
        fs::create_directory_symlink(dir / c.link_to, dir / *c.link);
    }
    // Taken after the link is made, so the link itself belongs to the state that must stay the
    // same.
    auto before = tree(dir.path());
    // Joined as text, so dots and a trailing slash reach the move as the case spells them, and an
    // empty target names the temporary folder itself.
    auto events = move(old_dir, paths::from_utf8(paths::to_utf8(dir.path()) + "/" + c.target));
    ASSERT_EQ(events.size(), 1u);
    if (c.error) {
        EXPECT_EQ(error_of(events), *c.error);
    } else {
        EXPECT_TRUE(finished(events).outcome.ok()) << error_of(events);
    }
    EXPECT_EQ(tree(dir.path()), before);
}

const std::string kInside = "Целевая папка не может находиться внутри текущей папки игры";
const std::string kHolds = "Целевая папка не может содержать текущую папку игры";

// Paths are compared by the place they lead to, not by spelling. The "x" in "g/./x/../game" does
// not exist, yet the target counts as the same folder; "alias/new" with alias linked to
// g/game/mods counts as inside the game folder.
INSTANTIATE_TEST_SUITE_P(
    Targets, Checks,
    ::testing::Values(CheckCase{"same folder", "g/game", std::nullopt, "", std::nullopt},
                      CheckCase{"same folder with a trailing slash", "g/game/", std::nullopt, "", std::nullopt},
                      CheckCase{"same folder spelt with dots", "g/./x/../game", std::nullopt, "", std::nullopt},
                      CheckCase{"target inside", "g/game/sub/new", std::nullopt, "", kInside},
                      CheckCase{"target is the parent", "g", std::nullopt, "", kHolds},
                      CheckCase{"target is the grandparent", "", std::nullopt, "", kHolds}
#ifndef _WIN32
                      // Links are POSIX-only here: std::filesystem of mingw makes none, and Windows wants a
                      // privilege for them.
                      , CheckCase{"same folder through a link", "alias", "alias", "g/game", std::nullopt},
                      CheckCase{"target inside through a link", "alias/new", "alias", "g/game/mods", kInside},
                      CheckCase{"target holds it through a link", "alias", "alias", "g", kHolds}
#endif
                      ),
    [](const auto& info) {
        std::string n;
        for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// With no old folder there is nothing to list, so no Started is sent; the target is still created,
// missing parents included.
TEST_F(Fixture, AMissingOldFolderOnlyCreatesTheTarget) {
    auto events = move(old_dir, target / "deep");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(finished(events).outcome, (Result<fs::path, std::string>(target / "deep")));
    EXPECT_TRUE(fs::is_directory(target / "deep"));
}

TEST_F(Fixture, AMissingOldFolderAndAnUncreatableTargetFail) {
    test::write_file(target, "a file in the way");
    auto events = move(old_dir, target / "deep");
    ASSERT_EQ(events.size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message is the system's own text,
    // which differs between platforms.
    EXPECT_EQ(error_of(events).rfind("Не удалось создать папку: ", 0), 0u) << error_of(events);
}

// Unlike a missing folder, an existing one without files does send Started, with zero counts. The
// move then ends before any clean-up, so the empty subfolders stay in the old place.
TEST_F(Fixture, AnEmptyOldFolderStartsWithZeroAndKeepsItsSubfolders) {
    fs::create_directories(old_dir / "a" / "b");
    auto events = move(old_dir, target);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<Started>(events[0]), (Started{0, 0}));
    EXPECT_TRUE(finished(events).outcome.ok());
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(fs::is_directory(old_dir / "a" / "b"));
}

// The target is created only after Started was sent, so this failure comes as a second event and
// with different wording from that for a missing old folder.
TEST_F(Fixture, AnEmptyOldFolderAndAnUncreatableTargetFail) {
    fs::create_directories(old_dir);
    test::write_file(target, "a file in the way");
    auto events = move(old_dir, target / "deep");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(error_of(events).rfind("Не удалось создать целевую папку: ", 0), 0u) << error_of(events);
}

TEST_F(Fixture, TheDataFolderKeepsItsSettingsAndSessionButLosesTheRest) {
    test::write_file(old_dir / "config.toml", "settings");
    test::write_file(old_dir / "session.json", "session");
    test::write_file(old_dir / "servers" / "s1" / "config.toml", "server");
    test::write_file(old_dir / "clients" / "s1" / "mods" / "m.jar", "mod");
    // The data folder is passed with a trailing slash and must still be recognised as the old
    // folder.
    auto events = move(old_dir, target, old_dir / "");

    // One Started, four Progress and one Finished.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(std::get<Started>(events[0]), (Started{4, 8 + 7 + 6 + 3}));
    EXPECT_EQ(finished(events).outcome, (Result<fs::path, std::string>(target)));
    EXPECT_EQ(tree(target),
              (std::vector<std::string>{"clients/s1/mods/m.jar", "config.toml", "servers/s1/config.toml", "session.json"}));
    EXPECT_EQ(test::read_file(target / "servers" / "s1" / "config.toml"), "server");
    // Only the two files at the top level are spared; servers/s1/config.toml bears the same name
    // but is deleted after the copy. The spared files were copied too.
    EXPECT_EQ(tree(old_dir), (std::vector<std::string>{"config.toml", "session.json"}));
    EXPECT_TRUE(fs::is_directory(old_dir));
    EXPECT_FALSE(fs::exists(old_dir / "servers"));  // emptied subfolders are gone
}

// The data folder is elsewhere here, so config.toml is deleted like any other file. Subfolders
// that were empty from the start are removed as well, and do not appear among the moved files.
TEST_F(Fixture, AnotherFolderIsEmptiedEntirelyButStays) {
    test::write_file(old_dir / "config.toml", "kept only in the data folder");
    test::write_file(old_dir / "a" / "b" / "c.txt", "c");
    fs::create_directories(old_dir / "empty" / "inner");
    auto events = move(old_dir, target, dir / "data");
    EXPECT_TRUE(finished(events).outcome.ok());
    EXPECT_EQ(tree(target), (std::vector<std::string>{"a/b/c.txt", "config.toml"}));
    EXPECT_TRUE(fs::is_directory(old_dir));
    EXPECT_TRUE(fs::is_empty(old_dir));
}

// With zero bytes in total a byte fraction would be 0 / 0, so files are counted instead: four
// empty files step through 0.25, 0.5, 0.75 and 1. These values are exact in a float, which makes
// plain equality usable.
TEST_F(Fixture, ProgressCountsBytesOrFilesWhenAllAreEmpty) {
    test::write_file(old_dir / "x", "");
    test::write_file(old_dir / "y", "");
    test::write_file(old_dir / "z", "");
    test::write_file(old_dir / "w", "");
    auto events = move(old_dir, target);
    ASSERT_EQ(events.size(), 6u);
    for (int i = 1; i <= 4; ++i) {
        const auto& p = std::get<Progress>(events[i]);
        EXPECT_EQ(p.copied_files, static_cast<std::uint64_t>(i));
        EXPECT_EQ(p.total_files, 4u);
        EXPECT_EQ(p.fraction, static_cast<float>(i) / 4.0f);
    }

    test::TempDir other;
    test::write_file(other / "old" / "one", "a");
    auto sized = move(other / "old", other / "new");
    ASSERT_EQ(sized.size(), 3u);
    EXPECT_EQ(std::get<Progress>(sized[1]), (Progress{"one", 1, 1, 1, 1, 1.0f}));
}

TEST_F(Fixture, AFractionFollowsTheListedBytes) {
    test::write_file(old_dir / "a", std::string(1, 'a'));
    test::write_file(old_dir / "b", std::string(3, 'b'));
    auto events = move(old_dir, target);
    ASSERT_EQ(events.size(), 4u);
    const auto& first = std::get<Progress>(events[1]);
    // Folder order is not fixed, so either file may come first: 1 of 4 bytes gives 0.25, 3 of 4
    // gives 0.75.
    EXPECT_EQ(first.fraction, first.current_file == "a" ? 0.25f : 0.75f);
    EXPECT_EQ(std::get<Progress>(events[2]).fraction, 1.0f);
    EXPECT_EQ(std::get<Progress>(events[2]).copied_bytes, 4u);
}

TEST_F(Fixture, AFailureOnTheThirdOfFiveFilesStopsTheMoveAndDeletesNothing) {
    for (const char* name : {"1", "2", "3", "4", "5"}) test::write_file(old_dir / name, name);
    // The listing is done beforehand to learn which file will be third. This relies on the move
    // listing the unchanged folder in the same order.
    std::vector<migration::FileItem> order;
    ASSERT_TRUE(migration::collect_files(old_dir, old_dir, order).ok());
    ASSERT_EQ(order.size(), 5u);
    test::write_file(target / order[2].relative_path / "blocker", "x");  // a folder where the file must go

    auto events = move(old_dir, target);
    // Started, two Progress for the files that were copied, and Finished with the error.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Started>(events[0]));
    EXPECT_EQ(std::get<Progress>(events[2]).copied_files, 2u);
    EXPECT_EQ(error_of(events).rfind("Ошибка копирования " + paths::to_utf8(order[2].relative_path) + ": ", 0), 0u)
        << error_of(events);
    EXPECT_EQ(file_count(old_dir), 5u);
    // Every file holds its own name, so the content shows that the right file was copied. The
    // copies made before the failure stay in the target.
    EXPECT_EQ(test::read_file(target / order[0].relative_path), order[0].relative_path.string());
    EXPECT_EQ(test::read_file(target / order[1].relative_path), order[1].relative_path.string());
}

TEST_F(Fixture, ASubfolderThatCannotBeCreatedStopsTheMove) {
    test::write_file(old_dir / "mods" / "a.jar", "a");
    test::write_file(target / "mods", "a file where the folder must go");
    auto events = move(old_dir, target);
    // Started and Finished only: the failure comes before the first file is copied, and the
    // message names the subfolder in the target.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(error_of(events).rfind("Не удалось создать подкаталог " + paths::to_utf8(target / "mods") + ": ", 0), 0u)
        << error_of(events);
    EXPECT_TRUE(fs::exists(old_dir / "mods" / "a.jar"));
}

// The file in the way is longer than the new one, so leftover bytes would show if it were
// overwritten without being cut.
TEST_F(Fixture, AnExistingDestinationIsReplaced) {
    test::write_file(old_dir / "options.txt", "new");
    test::write_file(target / "options.txt", "old and much longer");
    auto events = move(old_dir, target);
    EXPECT_TRUE(finished(events).outcome.ok());
    EXPECT_EQ(test::read_file(target / "options.txt"), "new");
}

// POSIX-only: std::filesystem of mingw makes no links, and Windows wants a privilege for them.
#ifndef _WIN32
TEST_F(Fixture, LinksAreMovedAsLinksAndWhatTheyPointAtIsUntouched) {
    fs::path outside = dir / "outside";
    test::write_file(outside / "file.txt", "outside file");
    test::write_file(outside / "folder" / "inner.txt", "outside folder");
    test::write_file(outside / "victim.txt", "must stay");
    test::write_file(old_dir / "real.txt", "real");
    fs::create_symlink(outside / "file.txt", old_dir / "file-link");
    fs::create_directory_symlink(outside / "folder", old_dir / "folder-link");
    fs::create_directories(target);
    // Writing through this link would overwrite victim.txt outside both folders. The copy has to
    // replace the link itself, which the checks on real.txt and victim.txt confirm.
    fs::create_symlink(outside / "victim.txt", target / "real.txt");  // a link in the way of a copied file

    auto events = move(old_dir, target);
    ASSERT_TRUE(finished(events).outcome.ok()) << error_of(events);
    // One real file and two links: a linked folder counts as a single entry, and inner.txt behind
    // it is not listed.
    EXPECT_EQ(std::get<Started>(events[0]).total_files, 3u);
    EXPECT_EQ(fs::read_symlink(target / "file-link"), outside / "file.txt");
    EXPECT_EQ(fs::read_symlink(target / "folder-link"), outside / "folder");
    EXPECT_FALSE(fs::is_symlink(target / "real.txt"));
    EXPECT_EQ(test::read_file(target / "real.txt"), "real");
    EXPECT_EQ(tree(outside), (std::vector<std::string>{"file.txt", "folder/inner.txt", "victim.txt"}));
    EXPECT_EQ(test::read_file(outside / "victim.txt"), "must stay");
    EXPECT_TRUE(fs::is_empty(old_dir));
}
#endif

TEST_F(Fixture, ASlowConsumerHoldsTheCopyingBack) {
    constexpr int kFiles = 150;
    for (int i = 0; i < kFiles; ++i) test::write_file(old_dir / ("f" + std::to_string(i)), "x");
    auto stream = migration::start_game_dir_migration(old_dir, target, dir / "data");
    auto first = stream.next();
    ASSERT_TRUE(first && std::holds_alternative<Started>(*first));
    // 100 progress events fill the channel; the worker copies one more file and waits to report it.
    ASSERT_TRUE(test::eventually([&] { return file_count(target) >= 101; }));
    // Gives a worker that ignored the full channel time to go on; the count must still be exactly
    // 101 afterwards.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(file_count(target), 101u);
    // The old files are all there because deletion waits until the last file is copied, which has
    // not happened yet.
    EXPECT_EQ(file_count(old_dir), static_cast<std::size_t>(kFiles));
    // Each Progress adds one and Finished adds nothing. Only Started was taken before, so all 150
    // must still arrive: waiting must not lose events.
    std::size_t progress = 0;
    while (auto e = stream.next()) progress += std::holds_alternative<Progress>(*e);
    EXPECT_EQ(progress, static_cast<std::size_t>(kFiles));
    EXPECT_EQ(file_count(target), static_cast<std::size_t>(kFiles));
}

TEST_F(Fixture, ADroppedStreamStopsBetweenFilesAndDeletesNothing) {
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) test::write_file(old_dir / ("f" + std::to_string(i)), "x");
    {
        auto stream = migration::start_game_dir_migration(old_dir, target, dir / "data");
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(stream.next().has_value());
    }  // waits for the worker to stop
    std::size_t copied = file_count(target);
    // Three Progress events were read after Started, 100 more fit the channel and one further file
    // may be copied while its report waits, so 104 is the upper limit. A slower worker may have
    // copied fewer.
    EXPECT_LE(copied, 3u + 101u);
    // A worker still running after the stream was destroyed would raise the count during this
    // pause.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(file_count(target), copied);
    EXPECT_EQ(file_count(old_dir), static_cast<std::size_t>(kFiles));
}

// The first argument is the folder that relative paths are measured from, the second the one to
// list, and the results are appended to the vector. The failed call must leave it empty, or the
// count of one below would not hold.
TEST(CollectFiles, ReportsOnlyAnUnreadableFolder) {
    test::TempDir dir;
    std::vector<migration::FileItem> files;
    EXPECT_FALSE(migration::collect_files(dir.path(), dir / "missing", files).ok());
    test::write_file(dir / "a" / "b.txt", "12345");
    ASSERT_TRUE(migration::collect_files(dir.path(), dir.path(), files).ok());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].relative_path, fs::path("a") / "b.txt");
    EXPECT_EQ(files[0].source_path, dir / "a" / "b.txt");
    EXPECT_EQ(files[0].size, 5u);
}

// A folder can be removed only once it is empty, so "a/b/c" has to go from the innermost outwards.
// The folder passed in stays even when nothing is left in it, and "d/e" survives because it holds
// a file.
TEST(CleanEmptyDirs, RemovesEmptyTreesDeepestFirstAndKeepsTheFolder) {
    test::TempDir dir;
    fs::create_directories(dir / "a" / "b" / "c");
    test::write_file(dir / "d" / "e" / "keep.txt", "x");
    fs::create_directories(dir / "d" / "empty");
    fs::create_directories(dir / "outside-empty");
#ifndef _WIN32  // no links with mingw's std::filesystem
    fs::create_directory_symlink(dir / "outside-empty", dir / "d" / "link");
#endif
    ASSERT_TRUE(migration::clean_empty_dirs(dir / "d").ok());
    ASSERT_TRUE(migration::clean_empty_dirs(dir / "a").ok());
    EXPECT_TRUE(fs::is_directory(dir / "a"));
    EXPECT_TRUE(fs::is_empty(dir / "a"));
    EXPECT_TRUE(fs::exists(dir / "d" / "e" / "keep.txt"));
    EXPECT_FALSE(fs::exists(dir / "d" / "empty"));
    EXPECT_TRUE(fs::is_directory(dir / "outside-empty"));  // a link is not followed
    EXPECT_FALSE(migration::clean_empty_dirs(dir / "missing").ok());
}

}  // namespace
}  // namespace qm
