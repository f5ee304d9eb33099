/*
 * Decodes the JSON of a build manifest into ClientManifest and builds the object-store keys used
 * with it. The three Decode specialisations work alike: they turn away a value that is not an
 * object, read the members through a json::Record, and leave it to finish() to return the filled
 * struct or the error. The default lists here feed the path matching of the mirror's clean-up and
 * are used only when the manifest lacks the key.
 */
#include "sync/manifest.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace qm {
namespace {

// "etag" and "eTag" are one key: either fills the tag, both together are a key given twice.
std::string read_etag(const json::Value& v, json::Record& r) {
    // Counts occurrences over both spellings, so "etag" twice and "etag" beside "eTag" each give 2
    // and fail. The empty tag returned then is only a filler that lets the caller run on to
    // finish().
    if (v.count("etag") + v.count("eTag") > 1) {
        r.fail("etag", "duplicate key");
        return {};
    }
    // With neither spelling present this asks for "etag" and gets the empty default, which stands
    // for an unknown tag.
    return r.with_default<std::string>(r.has("eTag") ? "eTag" : "etag", {});
}

// A value that is not an object fails with the record's own name, as "struct <Name>".
std::optional<json::Error> not_an_object(const json::Value& v, std::string_view record) {
    // Called before a Record is made, so the decoders build one only over an object.
    if (v.kind() == json::Kind::Object) return std::nullopt;
    json::Error e = json::type_error(v, fmt::format("struct {}", record));
    e.record = std::string(record);
    return e;
}

// The members that both kinds of mod entry have, in the order of their tables: the three required texts first,
// size and tag last.
template <class Entry>
void read_identity(json::Record& r, Entry& m) {
    m.id = r.required<std::string>("id");
    m.name = r.required<std::string>("name");
    m.file_name = r.required<std::string>("fileName");
}
// Takes the raw value beside the record because read_etag has to count keys in it.
template <class Entry>
void read_size_and_tag(const json::Value& v, json::Record& r, Entry& m) {
    m.size = r.with_default<std::uint64_t>("size", 0);
    m.etag = read_etag(v, r);
}

}  // namespace

Result<sync::RequiredModEntry, json::Error> json::Decode<sync::RequiredModEntry>::read(const Value& v) {
    if (auto e = not_an_object(v, "RequiredModEntry")) return err(std::move(*e));
    Record r(v, "RequiredModEntry");
    sync::RequiredModEntry m;
    read_identity(r, m);
    // Required here, while an optional mod may leave it out and get its key from optional_mod_key.
    m.s3_key = r.required<std::string>("s3Key");
    read_size_and_tag(v, r, m);
    return r.finish(std::move(m));
}

Result<sync::OptionalModEntry, json::Error> json::Decode<sync::OptionalModEntry>::read(const Value& v) {
    if (auto e = not_an_object(v, "OptionalModEntry")) return err(std::move(*e));
    Record r(v, "OptionalModEntry");
    sync::OptionalModEntry m;
    read_identity(r, m);
    m.description = r.with_default<std::string>("description", {});
    m.default_enabled = r.with_default<bool>("defaultEnabled", true);
    m.s3_key = r.optional<std::string>("s3Key");
    read_size_and_tag(v, r, m);
    return r.finish(std::move(m));
}

Result<sync::ClientManifest, json::Error> json::Decode<sync::ClientManifest>::read(const Value& v) {
    if (auto e = not_an_object(v, "ClientManifest")) return err(std::move(*e));
    Record r(v, "ClientManifest");
    sync::ClientManifest m;
    m.format_version = r.with_default<std::uint32_t>("formatVersion", 1);
    m.server_slug = r.required<std::string>("serverSlug");
    m.minecraft_version = r.required<std::string>("minecraftVersion");
    m.java_version = r.with_default<std::uint32_t>("javaVersion", 17);
    // The defaults are built only when their key is missing.
    m.main_class = r.has("mainClass") ? r.required<std::string>("mainClass") : sync::default_main_class();
    m.jvm_args = r.with_default<std::vector<std::string>>("jvmArgs", {});
    m.client_args = r.with_default<std::vector<std::string>>("clientArgs", {});
    // The {} is never the result of a missing key, as has() was asked first. A list that is
    // present but empty therefore stays empty: "protectedPaths": [] protects nothing beyond the
    // fixed folders, instead of bringing back the defaults.
    m.protected_paths = r.has("protectedPaths") ? r.with_default<std::vector<std::string>>("protectedPaths", {})
                                                : sync::default_protected_paths();
    m.ignored_paths = r.has("ignoredPaths") ? r.with_default<std::vector<std::string>>("ignoredPaths", {})
                                            : sync::default_ignored_paths();
    m.no_overwrite_paths = r.has("noOverwritePaths")
                               ? r.with_default<std::vector<std::string>>("noOverwritePaths", {})
                               : sync::default_no_overwrite_paths();
    m.required_mods = r.with_default<std::vector<sync::RequiredModEntry>>("requiredMods", {});
    m.optional_mods = r.with_default<std::vector<sync::OptionalModEntry>>("optionalMods", {});
    return r.finish(std::move(m));
}

namespace sync {

std::string default_main_class() { return "net.minecraft.client.main.Main"; }

// "mods" and "libraries" are also fixed folders in is_in_fixed_folder, as are "natives" and
// "coremods", so those stay managed whatever a manifest lists. The other names here are managed
// only through this list.
std::vector<std::string> default_protected_paths() {
    return {"mods", "config", "scripts", "kubejs", "defaultconfigs", "libraries", "patchouli_books", "openloader"};
}

// Each name covers the entry itself and all below it, and through the file name rule also a file
// of that name in another folder outside the fixed ones.
std::vector<std::string> default_ignored_paths() {
    return {"options.txt", "optionsof.txt", "saves", "screenshots", "logs", "crash-reports", "resourcepacks",
            "shaderpacks"};
}

// Both names are in the ignored defaults too, which already keep them from the clean-up; this list
// is what is_path_no_overwrite is meant to be given, to stop a replacement.
std::vector<std::string> default_no_overwrite_paths() { return {"options.txt", "optionsof.txt"}; }

Result<ClientManifest, std::string> read_client_manifest(std::string_view body) {
    auto manifest = json::read<ClientManifest>(body);
    if (!manifest) return err(manifest.error().text());
    return std::move(*manifest);
}

// A key of only blanks counts as none: "  " with version "1.20.1" and file "a.jar" gives
// "launcher/mods/1.20.1/a.jar", while " x/a.jar " gives "x/a.jar".
std::string optional_mod_key(const OptionalModEntry& mod, std::string_view game_version) {
    if (mod.s3_key) {
        auto key = text::trim(*mod.s3_key);
        if (!key.empty()) return std::string(key);
    }
    return fmt::format("launcher/mods/{}/{}", game_version, mod.file_name);
}

// The parts go in unescaped: "1.20.1" and "alpha" give
// "launcher/clients/1.20.1/alpha/manifest.json". fetch_manifest_with encodes the key when it
// builds the URL.
std::string manifest_key(std::string_view game_version, std::string_view server_slug) {
    return fmt::format("launcher/clients/{}/{}/manifest.json", game_version, server_slug);
}

// Compares the whole last component with its case: "a\manifest.json" is a manifest,
// "a/manifest.json.bak" and "Manifest.json" are not.
bool is_manifest_key(std::string_view key) {
    auto slash = key.find_last_of("/\\");
    auto last = slash == std::string_view::npos ? key : key.substr(slash + 1);
    return last == "manifest.json";
}

}  // namespace sync
}  // namespace qm
