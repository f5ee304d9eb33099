/*
 * Hashes a file in 64 KiB pieces, so memory use does not grow with its size, and returns the MD5
 * as lower-case hex or the error that stopped it.
 */
#include "common/md5.hpp"

#include <cerrno>
#include <fstream>
#include <memory>

#include "common/text.hpp"
#include "platform/digest.hpp"

namespace qm {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Streams need not set errno, so callers clear it before each operation and a zero gives the
// fallback.
std::error_code last_error(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

}  // namespace

Result<std::string, std::error_code> calculate_file_md5(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return err(last_error(std::errc::io_error));

    platform::Digest md5(platform::DigestKind::Md5);

    // Left uninitialised: zeroing 64 KiB would cost more than hashing a small file.
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    while (true) {
        errno = 0;
        file.read(buffer.get(), static_cast<std::streamsize>(kChunk));
        auto n = static_cast<std::size_t>(file.gcount());
        // Only bad() counts as failure: a short last read sets the fail bit too. A file of exactly
        // 64 KiB takes a second read of 0 bytes to end.
        if (file.bad()) return err(last_error(std::errc::io_error));
        md5.add({buffer.get(), n});
        if (n < kChunk) break;  // end of file
    }

    const auto digest = md5.finish();
    return text::to_hex_lower(digest.bytes.data(), digest.size);
}

}  // namespace qm
