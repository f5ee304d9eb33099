// Writing files so that their bytes are on the disk before they are renamed into place, and renames that
// survive a power cut.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/result.hpp"

namespace qm::platform {

// Creates or truncates the file, writes every byte, flushes it to the disk and closes it. On a failure the
// file is closed (and left for the caller to remove) and the first error is given back; success is an empty code.
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// A file written piece by piece and flushed to the disk before it is closed. Dropping it unfinished closes it
// without the flush (the caller removes what is left).
class DurableFile {
public:
    // Creates or truncates the file with exactly these permission bits (the process's file mode mask aside).
    static Result<DurableFile, std::error_code> create(const std::filesystem::path& path, std::filesystem::perms mode);
    DurableFile(DurableFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    DurableFile& operator=(DurableFile&& o) noexcept;
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;
    ~DurableFile();

    // Writes all of the bytes.
    std::error_code write(std::string_view bytes);
    // Flushes the file to the disk and closes it; the first error of the two.
    std::error_code finish();

private:
    explicit DurableFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Flushes the folder's entries (names created, renamed or removed in it) to the disk.
std::error_code sync_folder(const std::filesystem::path& folder);

}  // namespace qm::platform
