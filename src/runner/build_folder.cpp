#include "runner/build_folder.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "common/log.hpp"
#include "platform/durable_file.hpp"
#include "platform/plain_files.hpp"
#include "sync/gzip.hpp"
#include "sync/s3_download.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

// Plain stdio: the stream classes throw out of a read of a folder, and every failure here is a value.
std::optional<std::string> read_whole(const fs::path& p) {
    std::FILE* f = platform::open_for_reading(p);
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

// A gzip-compressed server list is unpacked in place. The new content is written beside the file and renamed
// over it, so a failure midway never leaves a half-written list.
void unpack_servers_dat(const fs::path& game_dir) {
    const fs::path file = game_dir / "servers.dat";
    using Kind = sync::GzipFileOutcome::Kind;
    auto unpacked = sync::gunzip_file_in_place(file, sync::temporary_download_path(file));
    switch (unpacked.kind) {
        case Kind::NotGzip:
        case Kind::Damaged:
            return;
        case Kind::TooLarge:
            logger.warn(fmt::format("servers.dat не распакован: больше {} байт после распаковки", sync::kMaxServersDatBytes));
            return;
        case Kind::WriteFailed:
            logger.warn(fmt::format("Не удалось записать распакованный servers.dat: {}", unpacked.error));
            return;
        case Kind::Unpacked:
            logger.info("Распакован servers.dat перед запуском игрового клиента");
            return;
    }
}

void write_legacy_splash(const fs::path& game_dir) {
    // The folder is made below the build folder without passing a link, so the file never lands elsewhere.
    if (auto made = platform::create_folders_below(game_dir, "config"); !made) {
        logger.warn(fmt::format("Не удалось записать config/splash.properties: {}", sync::folder_failure_reason(made.error())));
        return;
    }
    const fs::path file = game_dir / "config" / "splash.properties";
    if (auto current = read_whole(file); current && current->find("enabled=false") != std::string::npos) return;
    if (auto ec = platform::replace_file_synced(file, sync::temporary_download_path(file), kLegacySplashProperties)) {
        logger.warn(fmt::format("Не удалось записать config/splash.properties: {}", ec.message()));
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
