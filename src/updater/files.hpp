// The files of a self-update beside the executable, each the executable's path with its extension replaced: the
// downloaded candidate, the backup of the previous executable and the transaction marker of a swap in progress.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::updater {

struct UpdateFiles {
    std::filesystem::path executable;
    std::filesystem::path candidate;  // extension "new" here ("new.exe" on Windows)
    std::filesystem::path backup;     // "bak"
    std::filesystem::path marker;     // "update_in_progress"
    bool operator==(const UpdateFiles&) const = default;
};

UpdateFiles update_files(const std::filesystem::path& executable);

// The file the marker is written to before it is renamed into place: a swap killed during that write leaves it.
std::filesystem::path marker_temporary(const UpdateFiles& files);

// The path of the running executable, read once, at the first call: the process entry makes that call before
// anything can rename the file, since a swap makes the system's own answer unknown. Nothing when the system
// could not tell it.
const std::optional<std::filesystem::path>& running_executable();

// The files beside the running executable, when its path is known.
std::optional<UpdateFiles> running_update_files();

// True when the file exists as far as its metadata can be read; any failure to read it counts as absence.
bool is_present(const std::filesystem::path& path);

// Deletes the file; true when it is gone by this call. A failure is the caller's to ignore or retry.
bool remove_file(const std::filesystem::path& path);

// Deletes the file, up to `tries` times with `pause(retry_wait)` after a failed try, and stops early once it has
// disappeared meanwhile; after the last try the caller goes on regardless.
template <class Pause>
void clear_with_tries(const std::filesystem::path& path, int tries, Pause pause) {
    for (int i = 0; i < tries; ++i) {
        if (!is_present(path) || remove_file(path) || !is_present(path)) return;
        pause();
    }
}

// Starts the executable with the one option, in the executable's folder and in a process group of its own, so
// that it outlives this process; it inherits none of our descriptors. The error is the system's text.
Result<Unit, std::string> start_detached(const std::filesystem::path& executable, std::string_view option);

}  // namespace qm::updater
