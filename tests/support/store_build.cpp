/*
 * Generates in memory the objects that a test store can be seeded with: manifests, game files, a
 * Java runtime, an agent jar and assets with their index. generated_store gathers them under their
 * keys, running the JDK's tools for the agent and the runtime, so it needs an installed JDK and
 * throws when one of those tools fails.
 */
#include "support/store_build.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "support/java_tools.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"

namespace qm::test {

namespace {

std::string manifest(const std::string& slug, const std::string& version, int java,
                     const std::vector<std::string>& client_args) {
    nlohmann::json m = {{"serverSlug", slug},     {"minecraftVersion", version}, {"javaVersion", java},
                        {"mainClass", "TinyGame"}, {"clientArgs", client_args}};
    // json::array keeps the outer braces a list; the inner pairs, each starting with a string,
    // become its single object.
    m["requiredMods"] = nlohmann::json::array(
        {{{"id", "req"}, {"name", "Required"}, {"fileName", "req.jar"}, {"s3Key", "launcher/required/req.jar"}}});
    return m.dump();
}

// A runtime the tiny game can run on with its agent: java.base and the instrumentation module behind -javaagent.
std::vector<S3Peer::Object> game_runtime_files() {
    TempDir dir;
    // jlink refuses an output folder that already exists, hence a fresh name below the temporary
    // one.
    auto out = dir / "rt";
    auto made = run({jdk_tool("jlink").string(), "--add-modules", "java.base,java.instrument", "--output", out.string(),
                     "--strip-debug", "--no-header-files", "--no-man-pages", "--compress=2"});
    if (made.code != 0) throw std::runtime_error("jlink failed: " + made.err);
    std::vector<S3Peer::Object> files;
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
        // Directories are skipped because keys alone carry the tree. Only path and bytes are kept,
        // not file modes.
        if (it->is_regular_file())
            files.push_back({fs::relative(it->path(), out).generic_string(), read_file(it->path())});
    }
    return files;
}

}  // namespace

std::vector<S3Peer::Object> generated_store() {
    const std::string game = read_file(tiny_game_jar());
    const std::string root = fmt::format("launcher/clients/{}/", kBuildVersion);
    // The same jar serves as the game and as the extra library. The kNoJarSlug build gets a
    // manifest and no jar, and the manifest asking for Java 21 has no matching runtime, as only 17
    // is added below.
    std::vector<S3Peer::Object> objects = {
        {root + kBuildSlug + "/manifest.json",
         manifest(kBuildSlug, kBuildVersion, 17,
                  {"--qm-format", "--qm-stderr", "--qm-env", "--username=${auth_player_name}", "--qm-exit=3"})},
        {root + "minecraft.jar", game},
        {fmt::format("launcher/libraries/{}/org/qm/extra/extra-1.0.jar", kBuildVersion), game},
        {root + "config/game.cfg", "render=fast\n"},
        {root + kBuildSlug + "/options.txt", "fov:70\n"},
        {"launcher/required/req.jar", "required mod bytes"},
        {"launcher/authlib/authlib-injector.jar", make_agent_jar("e2e")},
        {root + kJava21Slug + "/manifest.json", manifest(kJava21Slug, kBuildVersion, 21, {})},
        {fmt::format("launcher/clients/{}/{}/manifest.json", kNoJarVersion, kNoJarSlug),
         manifest(kNoJarSlug, kNoJarVersion, 17, {})},
    };
    for (const auto& f : game_runtime_files()) objects.push_back({"launcher/java/17/linux/" + f.key, f.bytes});
    nlohmann::json index = {{"objects", nlohmann::json::object()}};
    const std::string assets = fmt::format("launcher/assets/{}/", kBuildVersion);
    for (int i = 0; i < kAssetCount; ++i) {
        // The name is made from i, not from the bytes: i = 1 gives "01" and then 7919 as 1eef,
        // zero-padded to 38 digits. It stays 40 digits long only while i is below 256.
        auto hash = fmt::format("{:02x}{:038x}", i, i * 7919);
        // Each asset has its own size: i = 1 gives 8 + 101 = 109 bytes, which the index repeats.
        auto bytes = fmt::format("asset {} ", i) + std::string(100 + i, 'a');
        index["objects"][fmt::format("minecraft/sounds/s{}.ogg", i)] = {{"hash", hash}, {"size", bytes.size()}};
        objects.push_back({assets + "objects/" + hash.substr(0, 2) + "/" + hash, bytes});
    }
    // The index goes in last, once the loop has entered every asset.
    objects.push_back({assets + "indexes/" + kBuildVersion + ".json", index.dump()});
    return objects;
}

}  // namespace qm::test
