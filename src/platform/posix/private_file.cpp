/*
 * Opens files for writing with mode 0600 and creates missing folders with mode 0700, so that other
 * users get no access to them. Folders that already exist keep the mode they have.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

namespace fs = std::filesystem;

std::FILE* open_private_file(const fs::path& path, bool append) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) return nullptr;
    // A file of an earlier version may be open to others: what is written now is not.
    if (::fchmod(fd, 0600) != 0) {
        // close may overwrite errno, which the caller reads to learn why it got null.
        const int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return file;
}

std::error_code create_private_folders(const fs::path& folder) {
    if (folder.empty()) return {};
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    // Parents come first, since mkdir makes one level only.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (auto failed = create_private_folders(folder.parent_path())) return failed;
    // EEXIST is fine: another process may have been faster, or "a/b/" follows its own parent
    // "a/b".
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    return {};
}

}  // namespace qm::platform
