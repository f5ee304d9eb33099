// The start-up side of a swap: commit a finished one, roll an interrupted one back, and delete what is left over.
// Only the instance that holds the single-instance lock may call these: a second start that only hands off must
// not touch a download, a waiting candidate or a swap of the running instance.
#pragma once

#include <chrono>
#include <filesystem>

#include "updater/files.hpp"

namespace qm::updater {

enum class Recovery {
    Nothing,     // no marker
    RolledBack,  // a marker was found and the transaction closed; this process may go on
    // The backup was put back over the executable's path, and this process is not that file: it must start
    // the restored executable with "--rolled-back" and end.
    Restart,
    Kept,  // the backup could not be put back: marker and backup are kept for the next start
};

// On a start without "--updated": with a marker, puts the backup back in one rename (a backup that is the same
// file as the executable is only deleted) and deletes the marker once that worked; without one, starts the
// clean-up. Never fails.
Recovery recover_if_needed();
Recovery recover_if_needed(const UpdateFiles& files);

// On a start with "--updated": deletes the marker and starts the clean-up. Never fails.
void commit_update_success();
void commit_update_success(const UpdateFiles& files);

// Starts the clean-up unless a transaction is open (a marker exists).
void clean_stale_backup();
void clean_stale_backup(const UpdateFiles& files);

// The clean-up thread: detached, it may outlive `main`, so it holds its own copies of the two paths and touches
// nothing else.
void start_cleanup(std::filesystem::path backup, std::filesystem::path candidate);

// The clean-up's passes themselves, on the calling thread: at most 15, `pause` apart; the backup counts as done
// once absent or deleted, and a candidate that cannot be deleted starts the next pass early. Returns the
// number of passes run.
int run_cleanup(const std::filesystem::path& backup, const std::filesystem::path& candidate,
                std::chrono::milliseconds pause = std::chrono::milliseconds(500));

}  // namespace qm::updater
