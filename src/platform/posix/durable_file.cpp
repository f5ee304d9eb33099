#include "platform/durable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code first;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            first = {errno, std::generic_category()};
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!first && ::fsync(fd) != 0) first = {errno, std::generic_category()};
    if (::close(fd) != 0 && !first) first = {errno, std::generic_category()};
    return first;
}

}  // namespace qm::platform
