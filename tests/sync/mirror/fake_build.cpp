/*
 * Builds a complete made-up game build in memory: the objects that a store holds, the file tree a
 * finished sync should leave, the manifest and the player's choices. Almost everything goes
 * through the put function in make_fake_build, which keeps objects, tree and download count in
 * step. The contents depend only on names and sizes, so expected bytes can be made again with
 * body() at any time.
 */
#include "fake_build.hpp"

#include <zip.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/md5.hpp"
#include "platform/platform.hpp"
#include "support/support.hpp"

namespace qm::test {

// Writes the archive to a temporary folder and reads it back, because zip_open works on a path.
// The folder must stay until read_file is done.
std::string make_zip(const std::map<std::string, std::string>& entries) {
    TempDir dir;
    auto path = (dir / "a.zip").string();
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open failed");
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 leaves the bytes with the caller and libzip does not copy them, so
        // they must stay alive until zip_close. They belong to entries, which outlives that call.
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) throw std::runtime_error("zip add failed");
    }
    // libzip writes the archive only when it is closed, so the file can be read back only after
    // this.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
    return read_file(dir / "a.zip");
}

namespace {

std::string md5_of(const std::string& bytes) {
    TempDir dir;
    write_file(dir / "f", bytes);
    return *calculate_file_md5(dir / "f");
}

// Repeats the name with the current length, so body("glfw", 700) starts "glfw:0;glfw:7;glfw:14;".
// Different names give different bytes, and a shifted or missing part shows up in a comparison.
std::string body(std::string_view name, std::size_t size) {
    std::string s;
    s.reserve(size);
    while (s.size() < size) s += fmt::format("{}:{};", name, s.size());
    // The last piece may run past the size, so the excess is cut off.
    s.resize(size);
    return s;
}

}  // namespace

FakeBuild make_fake_build(int libraries) {
    FakeBuild b;
    const std::string os(platform::platform_word());
    const std::string lib = "launcher/libraries/" + b.version + "/";
    const std::string root = "launcher/clients/" + b.version + "/";
    const std::string own = root + b.slug + "/";
    // An empty relative path adds an object that the sync should not place in the tree. Each other
    // path may be put only once: a second put would replace the tree entry but raise downloads
    // again.
    auto put = [&](const std::string& key, const std::string& relative, std::string bytes) {
        // The object takes a copy first, because the bytes are moved into the tree below.
        b.objects.push_back({key, bytes});
        if (!relative.empty()) {
            b.tree[relative] = std::move(bytes);
            ++b.downloads;
        }
    };

    for (int i = 0; i < libraries; ++i) {
        auto rel = fmt::format("org/lib{:04}/lib{:04}.jar", i, i);
        // Sizes vary from 512 bytes upwards in steps of 37 and wrap at 3000: i = 81 gives 3509
        // bytes, i = 82 gives 546.
        put(lib + rel, "libraries/" + rel, body(rel, 512 + (i * 37) % 3000));
    }
    auto natives_jar = make_zip({{"liblwjgl.so", body("lwjgl", 900)}, {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});
    put(lib + "org/lwjgl/lwjgl-3.3.1-natives-" + os + ".jar", "libraries/org/lwjgl/lwjgl-3.3.1-natives-" + os + ".jar",
        natives_jar);
    // Comes out of the natives jar and not from an object of its own, so it is entered directly
    // and not counted as a download. With no libraries that makes 97 downloads but 98 files.
    b.tree["natives/liblwjgl.so"] = body("lwjgl", 900);
    put("launcher/natives/" + b.version + "/" + os + "/libglfw.so", "natives/libglfw.so", body("glfw", 700));

    put(root + "minecraft.jar", "minecraft.jar", body("client", 200'000));
    for (int i = 0; i < 50; ++i) {
        auto name = fmt::format("c{:02}.cfg", i);
        // The version's c00.cfg stays out of the tree because the server's own file of the same
        // path, put below, takes its place; both remain in the store.
        put(root + "config/" + name, i == 0 ? "" : "config/" + name, body("version config " + name, 100 + i));
    }
    put(own + "config/c00.cfg", "config/c00.cfg", body("server config c00", 120));
    put(own + "kubejs/k.js", "kubejs/k.js", "console.log('hi')\n");
    put(own + "manifest.json", "", "{}");
    put(own + "options.txt", "options.txt", "fov:70\n");
    for (int i = 0; i < 30; ++i) {
        auto name = fmt::format("scripts/s{:02}.zs", i);
        put(own + name, name, body(name, 300));
    }
    put(own + "servers.dat", "servers.dat", body("servers", 64));

    b.manifest.server_slug = b.slug;
    b.manifest.minecraft_version = b.version;
    b.manifest.main_class = sync::default_main_class();
    b.manifest.protected_paths = sync::default_protected_paths();
    b.manifest.ignored_paths = sync::default_ignored_paths();
    b.manifest.no_overwrite_paths = sync::default_no_overwrite_paths();
    for (int i = 0; i < 10; ++i) {
        auto name = fmt::format("req{:02}.jar", i);
        auto bytes = body(name, 4000 + i);
        // The tag is the MD5 of the contents in double quotes, the form in which S3 gives the ETag
        // of a simple upload.
        sync::RequiredModEntry m{"req" + std::to_string(i), name, name, "launcher/required/" + name, bytes.size(),
                                 "\"" + md5_of(bytes) + "\""};
        b.manifest.required_mods.push_back(m);
        put(m.s3_key, "mods/" + name, bytes);
    }
    // Three ways to decide: "opt-on" is on by default, "opt-off" is on by default but switched off
    // by the player's choice below, and "opt-default" is off by default. Only the first belongs in
    // the tree.
    for (auto [id, on] : {std::pair{"opt-on", true}, std::pair{"opt-off", true}, std::pair{"opt-default", false}}) {
        sync::OptionalModEntry m;
        m.id = id;
        m.name = id;
        m.file_name = std::string(id) + ".jar";
        m.default_enabled = on;
        b.manifest.optional_mods.push_back(m);
        bool wanted = std::string(id) == "opt-on";
        // The manifest entry has no s3_key, so the object must lie under the fallback key made of
        // version and file name.
        put("launcher/mods/" + b.version + "/" + m.file_name, wanted ? "mods/" + m.file_name : "", body(id, 2000));
    }
    b.choices = {{"opt-off", false}};
    return b;
}

}  // namespace qm::test
