// The whole-file replace, the same on every system: a new temporary file, flushed, renamed over the target.
#include "platform/durable_file.hpp"

namespace qm::platform {

namespace fs = std::filesystem;

std::error_code replace_file_synced(const fs::path& target, const fs::path& temporary, std::string_view bytes,
                                    const RenameStep& rename, Readers readers) {
    auto file = NewFile::create(temporary, readers);
    if (!file) return file.error();  // nothing of ours to remove: whatever is at the path is left alone
    std::error_code ec = file->write(bytes);
    if (!ec) ec = file->sync();
    if (auto closed = file->close(); !ec) ec = closed;
    if (!ec) ec = rename ? rename(temporary, target) : rename_replacing(temporary, target);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return ec;
}

}  // namespace qm::platform
