// Files of the game and data folders on Windows: new files with CREATE_NEW (which fails on anything at the path,
// a link included), replacement by a flushed temporary file moved over the target with MoveFileExW (replace and
// write-through), and folders created below ours without passing through a reparse point (a symbolic link or a
// junction).
#include "platform/durable_file.hpp"

#include <algorithm>

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

namespace {

namespace fs = std::filesystem;
using win32::close_int_handle;
using win32::Handle;
using win32::handle_to_int;
using win32::int_to_handle;
using win32::last_error_code;
using win32::wide_path;

std::error_code write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error_code();
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code close_handle(int& fd) {
    if (fd == -1) return {};
    const HANDLE h = int_to_handle(fd);
    fd = -1;
    return ::CloseHandle(h) ? std::error_code() : last_error_code();
}

}  // namespace

std::error_code rename_replacing(const fs::path& from, const fs::path& to) {
    if (!::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error_code();
    return {};
}

Result<NewFile, std::error_code> NewFile::create(const fs::path& path, Readers readers) {
    win32::OwnerOnlySecurity security(false);
    SECURITY_ATTRIBUTES* attributes = nullptr;
    if (readers == Readers::OwnerOnly) {
        if (!security.valid()) return err(last_error_code());
        attributes = security.attributes();
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: a link at the path is the thing found there, never its target.
    HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, attributes, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return err(last_error_code());
    return NewFile(handle_to_int(h));
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

NewFile::~NewFile() { (void)close(); }

std::error_code NewFile::write(std::string_view bytes) {
    if (fd_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
    return write_all(int_to_handle(fd_), bytes);
}

std::error_code NewFile::sync() {
    if (fd_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
    return ::FlushFileBuffers(int_to_handle(fd_)) ? std::error_code() : last_error_code();
}

std::error_code NewFile::close() { return close_handle(fd_); }

Result<Unit, FolderFailure> create_folders_below(const fs::path& root, const fs::path& relative) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return err(FolderFailure{root, ec});
    fs::path reached = root;
    for (const auto& part : relative) {
        if (part.empty() || part == ".") continue;
        reached /= part;
        if (part == ".." || part.has_root_name() || part.has_root_directory())
            return err(FolderFailure{reached, std::make_error_code(std::errc::invalid_argument)});
        const std::wstring& name = wide_path(reached);
        DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!::CreateDirectoryW(name.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                return err(FolderFailure{reached, last_error_code()});
            attributes = ::GetFileAttributesW(name.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return err(FolderFailure{reached, last_error_code()});
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return err(FolderFailure{reached, std::make_error_code(std::errc::too_many_symbolic_link_levels)});
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return err(FolderFailure{reached, std::make_error_code(std::errc::not_a_directory)});
    }
    return ok();
}

Result<DurableFile, std::error_code> DurableFile::create(const fs::path& path, fs::perms mode) {
    HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return err(last_error_code());
    // Windows has only the read-only attribute of the permission bits: a file that nobody may write.
    if ((mode & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none) {
        FILE_BASIC_INFO info{};
        if (::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) {
            info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
            ::SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
        }
    }
    return DurableFile(handle_to_int(h));
}

DurableFile& DurableFile::operator=(DurableFile&& o) noexcept {
    if (this != &o) {
        close_int_handle(fd_);
        fd_ = std::exchange(o.fd_, -1);
        written_ = std::exchange(o.written_, 0);
        queued_ = std::exchange(o.queued_, 0);
    }
    return *this;
}

DurableFile::~DurableFile() { close_int_handle(fd_); }

// Windows has no call that starts a write-back without waiting for it: the flush at the end does all of it.
std::error_code DurableFile::write(std::string_view bytes) {
    if (fd_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
    if (auto e = write_all(int_to_handle(fd_), bytes)) return e;
    written_ += bytes.size();
    return {};
}

std::error_code DurableFile::finish() {
    if (fd_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code first;
    if (!::FlushFileBuffers(int_to_handle(fd_))) first = last_error_code();
    if (auto closed = close_handle(fd_); !first) first = closed;
    return first;
}

// A folder's entries reach the disk with the moves themselves (MOVEFILE_WRITE_THROUGH); flushing a folder
// handle needs rights that a user may not have on it, and is not needed then.
std::error_code sync_folder(const fs::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.empty() ? L"." : wide_path(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error_code();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
    return {};
}

}  // namespace qm::platform
