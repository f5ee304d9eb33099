#include "main/config_io.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/text.hpp"
#include "platform/private_file.hpp"

namespace qm::config {

namespace fs = std::filesystem;

namespace {

// The error that the C library left in errno (the file streams open and write through it), or a generic I/O
// error when it left none.
IoError last_error() {
    int e = errno;
    return IoError::from(std::error_code(e ? e : EIO, std::generic_category()));
}

}  // namespace

Result<std::string, IoError> read_text_file(const fs::path& path) {
    // A folder opens like a file on POSIX and then reads as nothing: refuse it by its type.
    std::error_code ec;
    if (fs::is_directory(path, ec)) return err(IoError::from(std::make_error_code(std::errc::is_a_directory)));
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return err(last_error());
    errno = 0;
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return err(last_error());
    if (!text::is_valid_utf8(out))
        return err(IoError{std::make_error_code(std::errc::illegal_byte_sequence), "file content is not valid UTF-8"});
    return out;
}

Result<Unit, IoError> write_file(const fs::path& path, std::string_view bytes) {
    errno = 0;
    std::FILE* out = platform::open_private_file(path);
    if (!out) return err(last_error());
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const int write_errno = errno;
    if (std::fclose(out) != 0 || !written) {
        if (!written) errno = write_errno;
        return err(last_error());
    }
    return ok();
}

Result<Unit, IoError> create_parent_dirs(const fs::path& file) {
    auto parent = file.parent_path();
    if (parent.empty()) return ok();
    if (auto failed = platform::create_private_folders(parent)) return err(IoError::from(failed));
    return ok();
}

}  // namespace qm::config
