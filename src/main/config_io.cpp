#include "main/config_io.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/uuid.hpp"
#include "platform/durable_file.hpp"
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

Result<Unit, IoError> write_file(const fs::path& path, std::string_view bytes, const platform::RenameStep& rename) {
    // Never written in place: a crash or a full disk halfway through would leave the player a cut settings or
    // session file. The bytes go to a new file beside it, reach the disk, and take its name in one rename.
    const fs::path temp = path.parent_path() /
                          fmt::format(".{}-{}.tmp", path.filename().string(), random_uuid_v4().hyphenated());
    if (auto failed = platform::replace_file_synced(path, temp, bytes, rename, platform::Readers::OwnerOnly))
        return err(IoError::from(failed));
    return ok();
}

Result<Unit, IoError> create_parent_dirs(const fs::path& file) {
    auto parent = file.parent_path();
    if (parent.empty()) return ok();
    if (auto failed = platform::create_private_folders(parent)) return err(IoError::from(failed));
    return ok();
}

}  // namespace qm::config
