// The swap on real files: small scripts stand in for the old and the new launcher, so that the restart can be
// seen (the new one notes how it was started) without a window.
#include <gtest/gtest.h>

#include <ostream>

#include "common/json.hpp"
#include "common/md5.hpp"
#include "support/support.hpp"
#include "updater/swap.hpp"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;

// Runs swap_and_restart on two shell scripts and checks the folder after success and after three
// kinds of failure. The fixture lays out an old executable and a new candidate, and a test passes
// the candidate's MD5 as the value the swap must find again. On success the marker is written
// first, then the backup is made, the candidate takes the executable's place and is started; the
// observer sees these steps as they happen. On failure the old script must be back or still at its
// path and no marker may remain.
constexpr const char* kOld = "#!/bin/sh\necho old\n";
// Notes its arguments and its working folder beside itself.
constexpr const char* kNew = "#!/bin/sh\necho \"$@ $(pwd)\" > \"$0.started\"\n";

class Swap : public testing::Test {
protected:
    // The members declared further down are already initialised when this body runs, so files can
    // be used here.
    Swap() {
        test::write_file(files.executable, kOld);
        fs::permissions(files.executable, fs::perms::owner_all);
        test::write_file(files.candidate, kNew);
        fs::permissions(files.candidate, fs::perms::owner_all);
    }
    // Hashes the candidate as it is at the moment of the call, so a test that alters the file
    // afterwards has to call this first.
    std::string verified() const { return *calculate_file_md5(files.candidate); }

    test::TempDir dir;
    // canonical resolves links in the temporary path, so that it matches the folder the started
    // script prints with pwd.
    UpdateFiles files = update_files(fs::canonical(dir.path()) / "quillmarsh-launcher");
    // A short wait keeps the tests whose steps fail and are retried from taking long.
    SwapOptions options{.retry_wait = std::chrono::milliseconds(1)};
};

TEST_F(Swap, PutsTheCandidateInPlaceUnderTheMarkerAndStartsIt) {
    std::vector<SwapStep> steps;
    bool only_the_temporary_when_flushed = false;
    std::string marker_when_written;
    options.observer = [&](SwapStep s) {
        // At this step the marker may exist under its temporary name alone. An interruption then
        // cannot leave a half-written marker at the path recovery looks at.
        if (s == SwapStep::MarkerFlushed)
            only_the_temporary_when_flushed = fs::exists(marker_temporary(files)) && !fs::exists(files.marker);
        if (s == SwapStep::MarkerWritten) marker_when_written = test::read_file(files.marker);
        steps.push_back(s);
    };
    auto md5 = verified();
    auto swapped = swap_and_restart(files, files.candidate, md5, options);
    ASSERT_TRUE(swapped) << swapped.error();

    // The marker precedes the backup and the replacement, so an interruption from there on leaves
    // a sign that recovery can act on.
    EXPECT_EQ(steps, (std::vector<SwapStep>{SwapStep::MarkerFlushed, SwapStep::MarkerWritten, SwapStep::BackupMade,
                                            SwapStep::Replaced, SwapStep::Restarted}));
    EXPECT_TRUE(only_the_temporary_when_flushed);
    EXPECT_FALSE(fs::exists(marker_temporary(files)));
    auto marker = json::parse(marker_when_written);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->find("original_exe")->as_string(), files.executable.string());
    EXPECT_EQ(marker->find("backup_exe")->as_string(), files.backup.string());

    EXPECT_EQ(test::read_file(files.executable), kNew);
    EXPECT_EQ(test::read_file(files.backup), kOld);
    EXPECT_FALSE(fs::exists(files.candidate));
    // The new build closes the transaction at its start; until then the marker stays for a recovery.
    EXPECT_TRUE(fs::exists(files.marker));
    const fs::path started = files.executable.string() + ".started";
    // The shell creates the file before echo writes to it, so existence alone could let the test
    // read an empty text.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(started) && !test::read_file(started).empty(); }));
    EXPECT_EQ(test::read_file(started), "--updated " + files.executable.parent_path().string() + "\n");
}

TEST_F(Swap, ACandidateThatChangedIsDeletedAndNothingMoves) {
    // Taken before the candidate is rewritten, so the sum belongs to bytes that are no longer
    // there.
    auto md5 = verified();
    test::write_file(files.candidate, std::string(kNew) + "# changed\n");
    auto swapped = swap_and_restart(files, files.candidate, md5, options);
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error().kind(), UpdateError::Kind::ChecksumMismatch);
    EXPECT_FALSE(fs::exists(files.candidate));
    EXPECT_EQ(test::read_file(files.executable), kOld);
    EXPECT_FALSE(fs::exists(files.marker));
}

TEST_F(Swap, ABackupThatCannotBeMadeLeavesTheExecutableAndTheCandidate) {
    // Here the candidate survives, unlike after a checksum mismatch: its content was right and it
    // was the backup that failed.
    test::write_file(files.backup / "in-the-way", "x");  // a folder where the backup must go
    auto swapped = swap_and_restart(files, files.candidate, verified(), options);
    ASSERT_FALSE(swapped);
    EXPECT_TRUE(swapped.error().text().starts_with("Ошибка записи файла: ")) << swapped.error();
    EXPECT_EQ(test::read_file(files.executable), kOld);
    EXPECT_EQ(test::read_file(files.candidate), kNew);
    EXPECT_FALSE(fs::exists(files.marker));
}

TEST_F(Swap, ARestartThatCannotStartUndoesTheSwap) {
    // Read permission stays so that the checksum can still be computed; without the execute bit
    // the failure comes at the start, after the files have moved.
    fs::permissions(files.candidate, fs::perms::owner_read | fs::perms::owner_write);  // cannot be started
    auto swapped = swap_and_restart(files, files.candidate, verified(), options);
    ASSERT_FALSE(swapped);
    // Just the prefix is compared, as the rest of the text is the detail of the failure.
    EXPECT_TRUE(swapped.error().text().starts_with("Ошибка записи файла: ")) << swapped.error();
    EXPECT_EQ(test::read_file(files.executable), kOld);
    EXPECT_FALSE(fs::exists(files.marker));
    EXPECT_FALSE(fs::exists(files.backup));
    EXPECT_FALSE(fs::exists(files.candidate));
}

}  // namespace
}  // namespace qm::updater
