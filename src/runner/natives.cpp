#include "runner/natives.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/arch.hpp"
#include "platform/durable_file.hpp"
#include "platform/plain_files.hpp"
#include "platform/platform.hpp"
#include "runner/libraries.hpp"
#include "runner/zip_reader.hpp"
#include "sync/s3_download.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

// The architecture a word of a natives-jar name stands for; nothing for other words.
std::optional<std::string_view> architecture_word(std::string_view word) {
    struct Alias {
        std::string_view word, architecture;
    };
    static constexpr Alias aliases[] = {
        {"x86_64", "x86_64"}, {"amd64", "x86_64"}, {"x64", "x86_64"},   {"arm64", "arm64"},
        {"aarch64", "arm64"}, {"x86", "x86"},      {"i386", "x86"},     {"i686", "x86"},
        {"32", "x86"},        {"arm32", "arm32"},  {"arm", "arm32"},    {"armhf", "arm32"},
        {"riscv64", "riscv64"}, {"ppc64le", "ppc64le"},
    };
    for (const auto& a : aliases) {
        if (a.word == word) return a.architecture;
    }
    return std::nullopt;
}

bool is_library_file(std::string_view lowered_name) {
    for (std::string_view suffix : {".dll", ".so", ".dylib", ".jnilib"}) {
        if (text::ends_with(lowered_name, suffix)) return true;
    }
    return false;
}

// The part of an entry name after its last "/" or "\".
std::string_view last_component(std::string_view name) {
    auto cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// An entry name that could lead out of the natives folder if a part of it were taken as a path: an absolute
// name, a drive ("C:"), or a ".." component (with either separator).
bool is_unsafe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// The CRC-32 of a whole file; nothing when it cannot be read. Plain stdio, as a stream would throw on a folder.
std::optional<std::uint32_t> file_crc32(const fs::path& file) {
    std::FILE* f = platform::open_for_reading(file);
    if (!f) return std::nullopt;
    uLong crc = crc32(0L, Z_NULL, 0);
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return static_cast<std::uint32_t>(crc);
}

// The file in the natives folder already holds the entry: a regular file (a link is replaced, never read as
// ours) of the entry's size whose CRC-32 is the entry's, so a damaged or changed file of the same size is
// written again.
bool holds_entry(const fs::path& target, const ZipReader::Entry& entry) {
    std::error_code ec;
    auto status = fs::symlink_status(target, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    auto size = fs::file_size(target, ec);
    if (ec || size != entry.size) return false;
    if (!entry.crc) return true;  // nothing to compare the content with
    return file_crc32(target) == entry.crc;
}

void extract_jar(const fs::path& jar, const fs::path& natives_dir, std::set<std::string>& names) {
    auto archive = ZipReader::open(jar);
    if (!archive) return;
    auto count = archive->entry_count();
    for (std::uint64_t i = 0; i < count; ++i) {
        auto entry = archive->entry(i);
        if (!entry) continue;
        if (text::ends_with(entry->name, "/") || text::ends_with(entry->name, "\\")) continue;
        if (!is_library_file(text::to_lower_ascii(entry->name))) continue;
        std::string file_name(last_component(entry->name));
        if (is_unsafe_entry_name(entry->name) || !paths::is_safe_component(file_name)) {
            logger.warn(fmt::format("Пропуск записи natives с небезопасным путём: {} ({})",
                                    text::sanitize_utf8(entry->name), path_text(jar)));
            continue;
        }
        names.insert(file_name);

        fs::path target = natives_dir / paths::from_utf8(file_name);
        if (holds_entry(target, *entry)) continue;

        // Unpacked beside the target and renamed over it: the target is the old file or the whole new one,
        // and a link in its place is replaced, never written through.
        const fs::path temporary = sync::temporary_download_path(target);
        auto result = archive->extract(i, temporary);
        std::error_code ec;
        if (result.outcome == ZipReader::Extracted::Written) {
            fs::rename(temporary, target, ec);
            if (ec) result = {ZipReader::Extracted::CopyFailed, ec.message()};
        }
        if (result.outcome != ZipReader::Extracted::Written) fs::remove(temporary, ec);
        switch (result.outcome) {
            case ZipReader::Extracted::Written:
                logger.info(fmt::format("Извлечена нативная библиотека: {}", file_name));
                break;
            case ZipReader::Extracted::CopyFailed:
                logger.warn(fmt::format("Ошибка извлечения native {}: {}", path_text(target), result.error));
                break;
            case ZipReader::Extracted::EntryUnreadable:
            case ZipReader::Extracted::TargetNotCreated:
                break;
        }
    }
}

}  // namespace

bool is_natives_jar_for(std::string_view file_name, std::string_view platform_word, std::string_view architecture) {
    auto lowered = text::to_lower_ascii(file_name);
    auto natives = lowered.rfind("natives");
    if (natives == std::string::npos || lowered.find(platform_word) == std::string::npos) return false;
    std::string_view tail = std::string_view(lowered).substr(natives + 7);
    std::string_view jar_architecture = "x86_64";
    std::size_t start = 0;
    while (start < tail.size()) {
        auto end = tail.find_first_of("-.", start);
        if (end == std::string_view::npos) end = tail.size();
        if (auto a = architecture_word(tail.substr(start, end - start))) {
            jar_architecture = *a;
            break;
        }
        start = end + 1;
    }
    return jar_architecture == architecture;
}

bool is_host_natives_jar(std::string_view file_name) {
    return is_natives_jar_for(file_name, platform::platform_word(), platform::host_architecture());
}

std::set<std::string> ensure_natives_extracted(const fs::path& build_dir) {
    std::set<std::string> names;
    fs::path natives_dir = build_dir / "natives";
    fs::path libraries_dir = build_dir / "libraries";
    if (!has_metadata(libraries_dir)) return names;
    // Made without passing a link: a linked natives folder would get the files outside the build folder.
    if (auto made = platform::create_folders_below(build_dir, "natives"); !made) {
        logger.error(fmt::format("Не удалось создать директорию natives: {}", sync::folder_failure_reason(made.error())));
        return names;
    }
    for (const auto& jar : collect_jar_files(libraries_dir)) {
        const std::string name = paths::to_utf8(jar.filename());
        if (!is_host_natives_jar(text::is_valid_utf8(name) ? std::string_view(name) : std::string_view())) continue;
        extract_jar(jar, natives_dir, names);
    }
    return names;
}

}  // namespace qm::runner
