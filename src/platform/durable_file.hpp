// Writing files of the game and data folders safely: new files are created anew and never through a link, a
// file is replaced whole (a temporary file beside it, flushed, renamed over it), and folders below a folder of
// ours are created without passing through a link, so that nothing written lands outside that folder. Also a
// file written piece by piece and flushed before it is closed, and a folder flush for renames that survive a
// power cut.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/result.hpp"

namespace qm::platform {

// Who may read a new file: the game folder's files are everyone's (as the umask allows); the data folder's
// (settings, the session, recent servers) hold the player's name and token and are the user's alone.
enum class Readers { Everyone, OwnerOnly };

// A file created by this process: the path must name nothing yet, so an existing file, or a link planted at the
// path, is an error and is never written through. Closed when the object goes.
class NewFile {
public:
    static Result<NewFile, std::error_code> create(const std::filesystem::path& path,
                                                   Readers readers = Readers::Everyone);

    NewFile(NewFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Every byte, or the first error.
    std::error_code write(std::string_view bytes);
    // The bytes written so far reach the disk.
    std::error_code sync();
    // Closes the file (a later close does nothing); the error of the close.
    std::error_code close();

private:
    explicit NewFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Renames a finished file over `to`, replacing what is there (a link at `to` is replaced, never written
// through). On Windows the move reaches the disk before the call returns (MoveFileExW with write-through).
std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// How a finished temporary file takes its target's place; the default is rename_replacing (tests make it fail).
using RenameStep = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Replaces `target` by a file that holds `bytes`: they are written to `temporary` (a new file beside the target,
// see NewFile), flushed to the disk, and the temporary file is renamed over the target, so the target is either
// the old file or the whole new one. A link at the target is replaced, never written through. On a failure the
// temporary file is removed, the target is left as it was, and the first error is given back.
std::error_code replace_file_synced(const std::filesystem::path& target, const std::filesystem::path& temporary,
                                    std::string_view bytes, const RenameStep& rename = {},
                                    Readers readers = Readers::Everyone);

// Where `create_folders_below` stopped: the folder it could not make or pass, and why. A link (to a folder or
// anything else) is `std::errc::too_many_symbolic_link_levels`; a file in a folder's place `not_a_directory`.
struct FolderFailure {
    std::filesystem::path folder;
    std::error_code code;
};

// Makes `root / relative` a folder: `root` is created as given (with its missing parents; it is the caller's
// own), and every folder of `relative` below it is created when missing and must be a real folder, never a
// link. `relative` must be a relative path without ".." (the caller's checked paths are).
Result<Unit, FolderFailure> create_folders_below(const std::filesystem::path& root,
                                                 const std::filesystem::path& relative);

// A file written piece by piece and flushed to the disk before it is closed. Dropping it unfinished closes it
// without the flush (the caller removes what is left).
class DurableFile {
public:
    // Creates or truncates the file with exactly these permission bits (the process's file mode mask aside).
    static Result<DurableFile, std::error_code> create(const std::filesystem::path& path, std::filesystem::perms mode);
    DurableFile(DurableFile&& o) noexcept
        : fd_(std::exchange(o.fd_, -1)), written_(std::exchange(o.written_, 0)), queued_(std::exchange(o.queued_, 0)) {}
    DurableFile& operator=(DurableFile&& o) noexcept;
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;
    ~DurableFile();

    // Writes all of the bytes. Every few megabytes the disk is set to work on what came before, so that
    // the flush at the end waits for little more than the last of them.
    std::error_code write(std::string_view bytes);
    // Flushes the file to the disk and closes it; the first error of the two.
    std::error_code finish();

private:
    explicit DurableFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::uint64_t written_ = 0;  // bytes written
    std::uint64_t queued_ = 0;   // bytes whose way to the disk has been started
};

// Flushes the folder's entries (names created, renamed or removed in it) to the disk.
std::error_code sync_folder(const std::filesystem::path& folder);

}  // namespace qm::platform
