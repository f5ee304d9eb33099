/*
 * Wraps one libzip archive handle that stays open from `open` until the reader is destroyed.
 * Entries are addressed by their directory index, and a lookup by name is first turned into such
 * an index. Content is streamed through a fixed buffer, and failures come back as empty results or
 * outcome values.
 */
#include "runner/zip_reader.hpp"

#include <zip.h>

#include <vector>

#include "common/paths.hpp"
#include "platform/durable_file.hpp"

namespace qm::runner {

std::optional<ZipReader> ZipReader::open(const std::filesystem::path& file) {
    int error = 0;
    // libzip takes the name as UTF-8 on every system (on Windows it widens it itself).
    struct zip* archive = zip_open(paths::to_utf8(file).c_str(), ZIP_RDONLY, &error);
    if (!archive) return std::nullopt;
    return ZipReader(archive);
}

ZipReader::~ZipReader() {
    // A moved-from reader holds null and has nothing to release. Discarding closes the archive
    // without writing anything back.
    if (archive_) zip_discard(archive_);
}

std::uint64_t ZipReader::entry_count() const {
    auto n = zip_get_num_entries(archive_, 0);
    // libzip reports failure as -1, which the bare cast would turn into 2^64-1, a ruinous loop
    // limit for callers.
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<ZipReader::Entry> ZipReader::entry(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return std::nullopt;
    // The `valid` bits tell which fields libzip filled in. Name and size are required, the
    // checksum is optional.
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
    Entry e{st.name, st.size, std::nullopt};
    if (st.valid & ZIP_STAT_CRC) e.crc = st.crc;
    return e;
}

std::optional<std::string> ZipReader::read(std::string_view name, std::uint64_t max_bytes) const {
    // libzip needs a terminated string, which a view does not guarantee.
    std::string wanted(name);
    auto index = zip_name_locate(archive_, wanted.c_str(), 0);
    if (index < 0) return std::nullopt;
    auto e = entry(static_cast<std::uint64_t>(index));
    // The listed size rejects a large entry before anything is decompressed.
    if (!e || e->size > max_bytes) return std::nullopt;
    zip_file_t* f = zip_fopen_index(archive_, static_cast<std::uint64_t>(index), 0);
    if (!f) return std::nullopt;
    std::string content;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        auto n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) { failed = true; break; }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        // Counts the bytes really delivered, whatever size was listed. With a limit of 100000, a
        // first chunk of 65536 passes and a second full one, making 131072, fails.
        if (content.size() > max_bytes) { failed = true; break; }
    }
    zip_fclose(f);
    if (failed) return std::nullopt;
    return content;
}

ZipReader::ExtractResult ZipReader::extract(std::uint64_t index, const std::filesystem::path& file) const {
    zip_file_t* f = zip_fopen_index(archive_, index, 0);
    if (!f) return {Extracted::EntryUnreadable, {}};
    auto out = platform::NewFile::create(file);
    if (!out) {
        zip_fclose(f);
        return {Extracted::TargetNotCreated, out.error().message()};
    }
    char buffer[65536];
    std::optional<std::string> failure;
    for (;;) {
        auto n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            // The text must be fetched before `zip_fclose`, as it belongs to the open entry.
            failure = zip_file_strerror(f);
            break;
        }
        if (n == 0) break;
        if (auto ec = out->write(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            failure = ec.message();
            break;
        }
    }
    zip_fclose(f);
    // Closing can be the first step to report a write error, so it counts as a failed copy; an
    // earlier failure keeps its own text.
    if (auto ec = out->close(); ec && !failure) failure = ec.message();
    if (failure) return {Extracted::CopyFailed, std::move(*failure)};
    return {Extracted::Written, {}};
}

}  // namespace qm::runner
