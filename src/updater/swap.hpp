// The swap of a verified candidate for the running executable, under a transaction marker, and the restart.
// At no moment does the executable's path lack a complete program: the marker is written durably first, the old
// executable is kept as the backup through a hard link (or a flushed copy where linking fails), and the candidate
// then replaces it in one atomic rename. A restart that cannot start undoes the swap, so that the launcher
// goes on as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "updater/files.hpp"
#include "updater/records.hpp"

namespace qm::updater {

// The marker's content: compact JSON with these three members in this order. Only its existence is ever
// looked at; the content says what the interrupted swap was.
struct TransactionMarker {
    std::string original_exe;
    std::string backup_exe;
    std::uint64_t timestamp = 0;  // whole seconds since 1970-01-01 UTC, 0 when the clock is earlier

    // Nothing when a path is not valid UTF-8 and so cannot be written as a JSON string.
    static std::optional<TransactionMarker> of(const UpdateFiles& files, std::uint64_t timestamp);
    std::string to_json() const;
};

// The moments of a swap, for an observer (the tests stop a process there). MarkerFlushed: the marker's
// temporary file is on the disk and not yet renamed into place.
enum class SwapStep { MarkerFlushed, MarkerWritten, BackupMade, Replaced, Restarted };

struct SwapOptions {
    std::function<void(SwapStep)> observer;
    std::chrono::milliseconds retry_wait{150};  // between the tries of each file step
};

// The swap and the restart with "--updated" for these files. Success: the new executable runs (this process is
// still running and should end now). Failure: the executable's path holds the old executable and no marker is
// left; the candidate stays unless its digest changed or the restart failed (the swap was then undone).
Result<Unit, UpdateError> swap_and_restart(const UpdateFiles& files, const std::filesystem::path& candidate,
                                           std::string_view expected_md5, const SwapOptions& options = {});

// The swap for the running executable. It returns only on failure: on success the log is flushed and the
// process ends with exit code 0.
UpdateError apply_update_and_restart(const std::filesystem::path& candidate, std::string_view expected_md5);

// Tells the desktop shell that the file changed, so that cached icons are refreshed. Nothing is needed here.
void notify_shell_icon_changed(const std::filesystem::path& path);

}  // namespace qm::updater
