// The build manifest ("manifest.json" of a server build in the object store): how to start the build and
// which of its files the mirror manages, keeps or never overwrites. Read strictly: a default only where the key
// is missing, a present null refused, a key given twice refused, one bad mod entry fails the whole manifest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace qm::sync {

struct RequiredModEntry {
    std::string id;
    std::string name;
    std::string file_name;  // inside the build's "mods" folder
    std::string s3_key;     // used unchanged
    std::uint64_t size = 0;  // 0 = unknown
    std::string etag;        // "" = unknown; "etag" or "eTag" in the file
};

struct OptionalModEntry {
    std::string id;  // the key of the player's choice
    std::string name;
    std::string file_name;
    std::string description;
    bool default_enabled = true;
    std::optional<std::string> s3_key;  // null reads as absent
    std::uint64_t size = 0;
    std::string etag;
};

struct ClientManifest {
    std::uint32_t format_version = 1;
    std::string server_slug;
    std::string minecraft_version;
    std::uint32_t java_version = 17;
    std::string main_class;
    std::vector<std::string> jvm_args;
    std::vector<std::string> client_args;
    std::vector<std::string> protected_paths;
    std::vector<std::string> ignored_paths;
    std::vector<std::string> no_overwrite_paths;
    std::vector<RequiredModEntry> required_mods;
    std::vector<OptionalModEntry> optional_mods;
};

std::string default_main_class();
std::vector<std::string> default_protected_paths();
std::vector<std::string> default_ignored_paths();
std::vector<std::string> default_no_overwrite_paths();

// Reads a manifest from the whole object body (UTF-8 JSON); the error is the JSON reader's text.
Result<ClientManifest, std::string> read_client_manifest(std::string_view body);

// The object key of an optional mod: its own "s3Key" trimmed, or "launcher/mods/{version}/{file name}" when
// that is absent or blank. `game_version` is the version of the launch (the one in the manifest's own key).
std::string optional_mod_key(const OptionalModEntry& mod, std::string_view game_version);

// The key of a build's manifest in the object store.
std::string manifest_key(std::string_view game_version, std::string_view server_slug);

// True when an object key (or relative path) names a manifest: its last component, after "/" or "\", is
// exactly "manifest.json". Such an object is not copied into the build folder.
bool is_manifest_key(std::string_view key);

}  // namespace qm::sync

template <>
struct qm::json::Decode<qm::sync::RequiredModEntry> {
    static Result<qm::sync::RequiredModEntry, Error> read(const Value& v);
};
template <>
struct qm::json::Decode<qm::sync::OptionalModEntry> {
    static Result<qm::sync::OptionalModEntry, Error> read(const Value& v);
};
template <>
struct qm::json::Decode<qm::sync::ClientManifest> {
    static Result<qm::sync::ClientManifest, Error> read(const Value& v);
};
