// The start-up side of a swap on real files in a temporary install folder: what recovery, the commit and the
// clean-up leave at the executable's path and beside it.
#include <gtest/gtest.h>

#include <ostream>

#include "support/support.hpp"
#include "updater/recovery.hpp"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Builds the files an interrupted or finished update could leave, calls the start-up functions on
// them and looks at what remains. The marker is the switch: while it exists a backup is material
// for a rollback, and without it backup and candidate are leftovers to delete. Deleting leftovers
// may go on in the background after a call returns, so the tests poll for those files but check
// the marker and the executable at once. run_cleanup is also called directly, where it returns the
// number of passes it took. The two short texts tell which build ended up at which path.
constexpr const char* kOld = "old build";
constexpr const char* kNew = "new build";

// What lies beside the executable before the start.
enum class Backup { None, OldFile, SameFileAsExecutable };

struct StartCase {
    const char* name;
    bool marker;
    Backup backup;
    const char* at_path;  // the executable's content before the start
    bool path_is_folder;  // the rename over the path must fail
    Recovery outcome;
    // Not looked at when the path is a folder, which has no content to read.
    const char* at_path_after;
    bool marker_after;
    bool backup_after;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartUp : public testing::TestWithParam<StartCase> {
protected:
    // Declared before files, whose initialiser uses it. GoogleTest makes a new fixture object for
    // each row, so no row sees another's files.
    test::TempDir dir;
    UpdateFiles files = update_files(dir / "quillmarsh-launcher");
};

TEST_P(StartUp, LeavesARunnableExecutableAtThePath) {
    const auto& c = GetParam();
    // A file inside turns the executable's path into a folder that is not empty, and a file cannot
    // be renamed over that.
    if (c.path_is_folder) write_file(files.executable / "keeps-the-folder", "x");
    else write_file(files.executable, c.at_path);
    // The marker holds no paths, so the outcomes expected here cannot depend on its fields.
    if (c.marker) write_file(files.marker, "{}");
    if (c.backup == Backup::OldFile) write_file(files.backup, kOld);
    // Needs the executable written above. Both names then lead to one file, and on POSIX a rename
    // between two such names does nothing and leaves both in place.
    if (c.backup == Backup::SameFileAsExecutable) fs::create_hard_link(files.executable, files.backup);

    EXPECT_EQ(recover_if_needed(files), c.outcome);

    if (!c.path_is_folder) {
        EXPECT_EQ(read_file(files.executable), c.at_path_after);
    }
    // Checked without waiting: the marker's fate has to be settled when recover_if_needed returns.
    EXPECT_EQ(fs::exists(files.marker), c.marker_after);
    if (c.backup_after) {
        EXPECT_TRUE(fs::exists(files.backup));
    } else {
        EXPECT_TRUE(test::eventually([&] { return !fs::exists(files.backup); }));
    }
}

// Identity, not content, decides whether there is something to restore. A separate backup with the
// same bytes as the executable still gives Restart, while a hard link to it gives RolledBack and
// is just deleted. When the rename fails, marker and backup both stay, so a later start still has
// what it needs to try again.
INSTANTIATE_TEST_SUITE_P(
    States, StartUp,
    testing::Values(
        StartCase{"no_marker_leftover_backup_deleted", false, Backup::OldFile, kNew, false, Recovery::Nothing, kNew,
                  false, false},
        StartCase{"marker_and_backup_new_at_path_restores_old", true, Backup::OldFile, kNew, false,
                  Recovery::Restart, kOld, false, false},
        StartCase{"marker_and_backup_old_at_path_restores_old", true, Backup::OldFile, kOld, false,
                  Recovery::Restart, kOld, false, false},
        StartCase{"marker_without_backup_only_closes", true, Backup::None, kOld, false, Recovery::RolledBack, kOld,
                  false, false},
        StartCase{"backup_same_file_as_executable_only_deleted", true, Backup::SameFileAsExecutable, kOld, false,
                  Recovery::RolledBack, kOld, false, false},
        StartCase{"rename_fails_keeps_marker_and_backup", true, Backup::OldFile, "", true, Recovery::Kept, "", true,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the name because the rows above run as States/StartUp. It does not use
// the StartUp fixture and therefore makes its own folder.
TEST(StartUp, ANoMarkerStartDeletesAStrayCandidateInTheBackground) {
    test::TempDir dir;
    auto files = update_files(dir / "quillmarsh-launcher");
    write_file(files.executable, kOld);
    write_file(files.candidate, kNew);
    EXPECT_EQ(recover_if_needed(files), Recovery::Nothing);
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(files.candidate); }));
    EXPECT_EQ(read_file(files.executable), kOld);
}

TEST(Commit, DeletesTheMarkerAtOnceAndTheLeftoversInTheBackground) {
    test::TempDir dir;
    auto files = update_files(dir / "quillmarsh-launcher");
    write_file(files.executable, kNew);
    write_file(files.marker, "{}");
    write_file(files.backup, kOld);
    write_file(files.candidate, kNew);
    commit_update_success(files);
    // No polling here: a marker that outlived the call together with the backup would make the
    // next start bring the old build back.
    EXPECT_FALSE(fs::exists(files.marker));
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(files.backup) && !fs::exists(files.candidate); }));
    EXPECT_EQ(read_file(files.executable), kNew);
}

// Executable, marker and candidate are all absent, and their absence must not stop the backup from
// being deleted.
TEST(Commit, DeletesTheBackupWithoutAMarker) {
    test::TempDir dir;
    auto files = update_files(dir / "quillmarsh-launcher");
    write_file(files.backup, kOld);
    commit_update_success(files);
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(files.backup); }));
}

TEST(CleanStaleBackup, AnOpenTransactionKeepsItsFiles) {
    test::TempDir dir;
    auto files = update_files(dir / "quillmarsh-launcher");
    write_file(files.marker, "{}");
    write_file(files.backup, kOld);
    write_file(files.candidate, kNew);
    // The marker has to hold this call back, since the backup is what a rollback would restore
    // from.
    clean_stale_backup(files);
    // Nothing was started that could delete them later: a clean-up would have taken its first pass at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(fs::exists(files.backup));
    EXPECT_TRUE(fs::exists(files.candidate));
}

TEST(Cleanup, EndsAfterThePassThatDeletesEverything) {
    test::TempDir dir;
    write_file(dir / "b", kOld);
    write_file(dir / "c", kNew);
    // A result of 1 means the loop ends as soon as both files are gone, without using up its
    // remaining passes.
    EXPECT_EQ(run_cleanup(dir / "b", dir / "c", std::chrono::milliseconds(1)), 1);
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_FALSE(fs::exists(dir / "c"));
}

TEST(Cleanup, ACandidateThatCannotBeDeletedKeepsAllFifteenPasses) {
    test::TempDir dir;
    write_file(dir / "b", kOld);
    write_file(dir / "c" / "inside", "x");  // a folder that is not empty cannot be removed as a file
    // The two paths are handled independently: the backup goes although the candidate blocks until
    // the limit of 15.
    EXPECT_EQ(run_cleanup(dir / "b", dir / "c", std::chrono::milliseconds(1)), 15);
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_TRUE(fs::exists(dir / "c"));
}

TEST(Cleanup, ABackupThatCannotBeDeletedIsLeftAfterFifteenPasses) {
    test::TempDir dir;
    write_file(dir / "b" / "inside", "x");
    // The candidate "c" was never created and so cannot hold the loop up; the 15 passes are due to
    // the backup alone.
    EXPECT_EQ(run_cleanup(dir / "b", dir / "c", std::chrono::milliseconds(1)), 15);
    EXPECT_TRUE(fs::exists(dir / "b"));
}

}  // namespace
}  // namespace qm::updater
