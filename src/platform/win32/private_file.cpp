// Private files on Windows: an owner-only access list, set on a new file as it is created and on an existing
// one before anything is written to it (the user's profile is private already, but a data folder elsewhere,
// or a file of an earlier version, need not be).
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

namespace fs = std::filesystem;
using win32::Handle;
using win32::OwnerOnlySecurity;

std::FILE* open_private_file(const fs::path& path, bool append) {
    OwnerOnlySecurity security(false);
    if (!security.valid()) {
        win32::set_errno_from(::GetLastError());
        return nullptr;
    }
    // Shared for reading, writing and deleting: the log is opened a second time by the crash report.
    Handle file(::CreateFileW(win32::wide_path(path).c_str(), GENERIC_WRITE | WRITE_DAC | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.attributes(),
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        win32::set_errno_from(::GetLastError());
        return nullptr;
    }
    // A file that existed keeps its own list unless it is narrowed here.
    if (!security.apply(file.get())) {
        win32::set_errno_from(::GetLastError());
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_BINARY | (append ? _O_APPEND : 0));
    if (fd < 0) return nullptr;
    file.release();  // the descriptor owns it now
    std::FILE* stream = ::_fdopen(fd, append ? "ab" : "wb");
    if (!stream) {
        const int e = errno;
        ::_close(fd);
        errno = e;
    }
    return stream;
}

std::error_code create_private_folders(const fs::path& folder) {
    if (folder.empty()) return {};
    const DWORD attributes = ::GetFileAttributesW(win32::wide_path(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::error_code()
                                                        : std::make_error_code(std::errc::not_a_directory);
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (auto failed = create_private_folders(folder.parent_path())) return failed;
    OwnerOnlySecurity security(true);
    if (!security.valid()) return win32::last_error_code();
    if (!::CreateDirectoryW(win32::wide_path(folder).c_str(), security.attributes()) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        return win32::last_error_code();
    return {};
}

}  // namespace qm::platform
