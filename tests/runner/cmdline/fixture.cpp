/*
 * Builds the input of the command-line tests on disk and in memory. write_jar makes real ZIP
 * archives for loader and natives jars, and throws when one cannot be made, so that a test does
 * not go on with a broken input. Build::context fills a LaunchContext with fixed values and
 * creates the build folder; tests then change single fields and add files before they build a
 * command line.
 */
#include "fixture.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <stdexcept>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "sync/manifest.hpp"

namespace qm::cmdline_test {

void write_jar(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(file.parent_path());
    int error = 0;
    zip_t* archive = zip_open(paths::to_utf8(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create " + paths::to_utf8(file));
    for (const auto& [name, content] : entries) {
        // A name that ends in '/' becomes a folder entry and its content is ignored.
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip reads the buffer at zip_close: keep a copy alive until then.
        void* copy = std::malloc(content.size() + 1);
        std::memcpy(copy, content.data(), content.size());
        // The last argument hands the buffer to libzip, which frees it together with the source.
        zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
        // The archive takes over the source only when the call succeeds; after a failure it has to
        // be freed here.
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + paths::to_utf8(file));
}


runner::LaunchContext Build::context(std::string minecraft_version) const {
    runner::LaunchContext c;
    c.java_path = root / "java" / "17" / "bin" / "java";
    c.game_dir = game_dir();
    c.assets_dir = root / "assets" / minecraft_version;
    c.player_name = "Steve";
    c.player_uuid = "0d6f3ab2c1e94f0b8f52d6a1c3b4e5f6";
    c.access_token = "tok-SECRET-4a7b9c";
    c.manifest.server_slug = "srv";
    // Moved only now, because the assets folder above still needs the version text.
    c.manifest.minecraft_version = std::move(minecraft_version);
    c.manifest.main_class = sync::default_main_class();
    c.api_base_url = "https://api.quillmarsh.test/api";
    c.memory_mb = 4096;
    fs::create_directories(c.game_dir);
    return c;
}

void Build::file(const fs::path& relative, std::string_view bytes) const { test::write_file(game_dir() / relative, bytes); }

}  // namespace qm::cmdline_test
