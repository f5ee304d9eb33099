// Read-only access to the entries of a jar (a ZIP archive) through libzip, for the natives and the loader
// installer's data. Internal to the runner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace qm::runner {

class ZipReader {
public:
    struct Entry {
        std::string name;       // as stored, "/"-separated; folders end with "/"
        std::uint64_t size = 0; // uncompressed
        std::optional<std::uint32_t> crc;  // the CRC-32 of the uncompressed content, when the directory gives it
    };

    // Nothing when the file cannot be opened or its ZIP directory cannot be read.
    static std::optional<ZipReader> open(const std::filesystem::path& file);

    ZipReader(ZipReader&& other) noexcept : archive_(other.archive_) { other.archive_ = nullptr; }
    ZipReader& operator=(ZipReader&&) = delete;
    ZipReader(const ZipReader&) = delete;
    ~ZipReader();

    std::uint64_t entry_count() const;
    // The entry at an index of the directory; nothing when it cannot be read.
    std::optional<Entry> entry(std::uint64_t index) const;
    // The whole content of the entry with exactly this name (no folder matching, case kept), when it exists,
    // can be read and holds at most `max_bytes`.
    std::optional<std::string> read(std::string_view name, std::uint64_t max_bytes) const;
    // Writes an entry's content to a new file: nothing may be at the path yet (a file or link there is
    // TargetNotCreated, never written through). The entry is opened first, so an unreadable entry creates
    // nothing; after CopyFailed the partial file is left for the caller to remove.
    enum class Extracted { Written, EntryUnreadable, TargetNotCreated, CopyFailed };
    struct ExtractResult {
        Extracted outcome;
        std::string error;  // the description, for TargetNotCreated and CopyFailed
    };
    ExtractResult extract(std::uint64_t index, const std::filesystem::path& file) const;

private:
    explicit ZipReader(struct zip* archive) : archive_(archive) {}
    struct zip* archive_;
};

}  // namespace qm::runner
