/*
 * Hashes a file from disk with OpenSSL's MD5 and returns the digest as lowercase hex. It reads
 * fixed blocks into one digest context, so memory use does not grow with the file.
 */
#include "sync/md5.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include "common/text.hpp"

namespace qm::sync {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::error_code last_error(std::errc fallback) {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

}  // namespace

// The lookup runs once, on the first call, and its handle is kept until the process ends; when the
// lookup gives nothing, OpenSSL's built-in MD5 handle is returned.
const EVP_MD* md5_digest() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md != nullptr ? md : EVP_md5();
}

Result<std::string, std::error_code> calculate_file_md5(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return err(last_error(std::errc::io_error));

    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md5_digest(), nullptr) != 1)
        return err(std::make_error_code(std::errc::not_enough_memory));

    // Left uninitialised: zeroing 64 KiB would cost more than hashing a small file.
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    while (true) {
        errno = 0;
        file.read(buffer.get(), static_cast<std::streamsize>(kChunk));
        auto n = static_cast<std::size_t>(file.gcount());
        if (file.bad()) return err(last_error(std::errc::io_error));
        if (n > 0 && EVP_DigestUpdate(ctx.get(), buffer.get(), n) != 1)
            return err(std::make_error_code(std::errc::io_error));
        // A short block means the end: 100 KiB is read as 65,536 and then 36,864 bytes, while an
        // exact multiple of the block needs one more read, of 0 bytes.
        if (n < kChunk) break;  // end of file
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return err(std::make_error_code(std::errc::io_error));
    return text::to_hex_lower(digest, len);
}

}  // namespace qm::sync
