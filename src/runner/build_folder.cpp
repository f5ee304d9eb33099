#include "runner/build_folder.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "common/log.hpp"
#include "platform/platform.hpp"
#include "runner/libraries.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

// Plain stdio: the stream classes throw out of a read of a folder, and every failure here is a value.
std::optional<std::string> read_whole(const fs::path& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buffer[32768];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return bytes;
}

// Writes the whole file, created anew or emptied; the error's description on failure.
std::optional<std::string> write_whole(const fs::path& p, std::string_view bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return std::error_code(errno, std::generic_category()).message();
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int error = errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) return std::error_code(error, std::generic_category()).message();
    return std::nullopt;
}

bool starts_with_gzip_signature(const fs::path& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    unsigned char signature[2] = {};
    bool gzip = std::fread(signature, 1, 2, f) == 2 && signature[0] == 0x1F && signature[1] == 0x8B;
    std::fclose(f);
    return gzip;
}

enum class Gunzip { Done, Failed, TooLarge };

// Decompresses the first gzip member of the bytes, reading through a 32 KiB window, refusing to produce more
// than `limit` bytes.
Gunzip gunzip_first_member(const std::string& in, std::size_t limit, std::string& out) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Gunzip::Failed;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    char buffer[32768];
    Gunzip result = Gunzip::Failed;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        int rc = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = sizeof buffer - zs.avail_out;
        if (out.size() + produced > limit) {
            result = Gunzip::TooLarge;
            break;
        }
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            result = Gunzip::Done;
            break;
        }
        if (rc != Z_OK) break;                       // damaged stream
        if (zs.avail_in == 0 && produced == 0) break;  // truncated stream
    }
    inflateEnd(&zs);
    return result;
}

// A gzip-compressed server list is unpacked in place. The new content is written beside the file and renamed
// over it, so a failure midway never leaves a half-written list.
void unpack_servers_dat(const fs::path& game_dir) {
    const fs::path file = game_dir / "servers.dat";
    if (!has_metadata(file)) return;
    if (!starts_with_gzip_signature(file)) return;
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec) return;
    std::optional<std::string> bytes;
    if (size <= kMaxServersDatBytes) {  // deflate adds a few bytes per 64 KiB at most, so a larger file unpacks to more
        bytes = read_whole(file);
        if (!bytes) return;
    }
    std::string plain;
    switch (bytes ? gunzip_first_member(*bytes, kMaxServersDatBytes, plain) : Gunzip::TooLarge) {
        case Gunzip::Done:
            break;
        case Gunzip::Failed:
            return;
        case Gunzip::TooLarge:
            logger.warn(fmt::format("servers.dat не распакован: больше {} байт после распаковки", kMaxServersDatBytes));
            return;
    }
    const fs::path temporary = game_dir / fmt::format("servers.dat.{}.tmp", platform::process_id());
    if (auto failure = write_whole(temporary, plain)) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        logger.warn(fmt::format("Не удалось записать распакованный servers.dat: {}", *failure));
        return;
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        logger.warn(fmt::format("Не удалось заменить servers.dat: {}", ec.message()));
        return;
    }
    logger.info("Распакован servers.dat перед запуском игрового клиента");
}

void write_legacy_splash(const fs::path& game_dir) {
    const fs::path config = game_dir / "config";
    std::error_code ec;
    fs::create_directories(config, ec);
    const fs::path file = config / "splash.properties";
    if (auto current = read_whole(file); current && current->find("enabled=false") != std::string::npos) return;
    if (auto failure = write_whole(file, kLegacySplashProperties)) {
        logger.warn(fmt::format("Не удалось записать config/splash.properties: {}", *failure));
        return;
    }
    logger.info("Создан/обновлен config/splash.properties (enabled=false) для предотвращения OpenGL багов");
}

}  // namespace

void prepare_build_folder(const fs::path& game_dir, const fs::path& assets_dir, bool legacy_version) {
    std::error_code ec;  // both are no-ops when the item is missing, and failures are ignored
    fs::remove(game_dir / "authlib-injector.log", ec);
    fs::remove_all(assets_dir / "skins", ec);
    unpack_servers_dat(game_dir);
    if (legacy_version) write_legacy_splash(game_dir);
}

}  // namespace qm::runner
