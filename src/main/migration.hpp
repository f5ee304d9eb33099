// The move of the game folder to a folder the user chose: every file is copied (progress reported file by
// file), then the sources are deleted (sparing the settings and the session when the old folder is the data
// folder) and the emptied subfolders removed. The work runs on a thread of its own and talks to the caller only
// through a channel of 100 events, so that it pauses while the caller falls behind; dropping the stream stops it
// between two files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "common/channel.hpp"
#include "common/result.hpp"

namespace qm::migration {

inline constexpr std::size_t kEventCapacity = 100;

struct Started {
    std::uint64_t total_files = 0;
    std::uint64_t total_bytes = 0;
    bool operator==(const Started&) const = default;
};

struct Progress {
    std::string current_file;  // the relative path of the file just copied, invalid characters replaced
    std::uint64_t copied_files = 0;
    std::uint64_t total_files = 0;
    std::uint64_t copied_bytes = 0;
    std::uint64_t total_bytes = 0;
    float fraction = 0;  // 0 to 1
    bool operator==(const Progress&) const = default;
};

struct Finished {
    // The new folder, or an error text for the user.
    Result<std::filesystem::path, std::string> outcome;
    bool operator==(const Finished&) const = default;
};

using MigrationEvent = std::variant<Started, Progress, Finished>;

// One file to move. A symbolic link is an item too: it is moved as a link, never followed.
struct FileItem {
    std::filesystem::path source_path;    // under the old folder
    std::filesystem::path relative_path;  // relative to the old folder
    std::uint64_t size = 0;               // from the metadata when listed (0 for a link)
};

// The events of one move. Ends after `Finished`. Dropping it stops the work before the next file and waits for
// the file being copied.
class MigrationStream {
public:
    MigrationStream(Channel<MigrationEvent>::Receiver events, std::thread worker)
        : events_(std::move(events)), worker_(std::move(worker)) {}
    MigrationStream(MigrationStream&&) = default;
    MigrationStream& operator=(MigrationStream&&) = delete;
    ~MigrationStream();

    // Waits for the next event; nothing once `Finished` has been delivered.
    std::optional<MigrationEvent> next() { return events_.recv(); }
    // Never waits.
    std::optional<MigrationEvent> try_next() { return events_.try_recv(); }
    // Waits at most `timeout`; nothing on time-out or at the end (`finished` tells them apart).
    template <class Rep, class Period>
    std::optional<MigrationEvent> next_for(std::chrono::duration<Rep, Period> timeout) {
        return events_.recv_for(timeout);
    }
    bool finished() const { return events_.finished(); }

private:
    Channel<MigrationEvent>::Receiver events_;
    std::thread worker_;
};

// Moves the contents of `old_dir` into `target`; `data_dir` is the launcher's data folder.
MigrationStream start_game_dir_migration(std::filesystem::path old_dir, std::filesystem::path target,
                                         std::filesystem::path data_dir);

// Appends every regular file and every link below `folder` (descending into real subfolders, not into linked
// ones); fails only when `folder` itself cannot be read.
Result<Unit, std::error_code> collect_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                            std::vector<FileItem>& files);

// Removes every subfolder below `folder` that is empty once its own subfolders were cleaned, deepest first;
// keeps `folder` and never follows a link. Fails only when `folder` itself cannot be read.
Result<Unit, std::error_code> clean_empty_dirs(const std::filesystem::path& folder);

// Texts of the failures before any file is touched.
inline constexpr std::string_view kTargetInsideOld = "Целевая папка не может находиться внутри текущей папки игры";
inline constexpr std::string_view kTargetHoldsOld = "Целевая папка не может содержать текущую папку игры";

}  // namespace qm::migration
