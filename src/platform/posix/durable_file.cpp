#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return last_error();
    std::error_code first = write_all(fd, bytes);
    if (!first && ::fsync(fd) != 0) first = last_error();
    if (::close(fd) != 0 && !first) first = last_error();
    return first;
}

Result<DurableFile, std::error_code> DurableFile::create(const std::filesystem::path& path,
                                                        std::filesystem::perms mode) {
    const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::mask);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits);
    if (fd < 0) return err(last_error());
    // The mode of open() is narrowed by the file mode mask, and an existing file keeps its own: set it outright.
    if (::fchmod(fd, bits) != 0) {
        auto e = last_error();
        ::close(fd);
        return err(e);
    }
    return DurableFile(fd);
}

DurableFile& DurableFile::operator=(DurableFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

DurableFile::~DurableFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::error_code DurableFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return write_all(fd_, bytes);
}

std::error_code DurableFile::finish() {
    if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code first;
    if (::fsync(fd_) != 0) first = last_error();
    if (::close(std::exchange(fd_, -1)) != 0 && !first) first = last_error();
    return first;
}

std::error_code sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    std::error_code e;
    if (::fsync(fd) != 0) e = last_error();
    ::close(fd);
    return e;
}

}  // namespace qm::platform
