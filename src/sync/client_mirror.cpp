#include "sync/client_mirror.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <system_error>

#include "common/log.hpp"
#include "common/text.hpp"
#include "platform/durable_file.hpp"
#include "platform/platform.hpp"
#include "sync/file_check.hpp"
#include "sync/gzip.hpp"
#include "sync/managed_paths.hpp"
#include "sync/relative_path.hpp"
#include "sync/s3_download.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

const log::Logger logger{"quillmarsh_launcher::sync"};

std::string slashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string_view strip_leading_slashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return text;
}

// The rest of a listed key below its prefix, "\" turned into "/"; nothing for a folder marker or a key
// outside the prefix.
std::optional<std::string> rest_of(const S3ObjectItem& item, std::string_view prefix) {
    if (item.key.ends_with('/') || !item.key.starts_with(prefix)) return std::nullopt;
    return slashes(std::string_view(item.key).substr(prefix.size()));
}

// "libraries/" or "natives/" in front of the rest, less its leading "/", unless it is there already.
std::string under_folder(std::string_view rest, std::string_view folder) {
    rest = strip_leading_slashes(rest);
    if (rest.starts_with(folder) && rest.size() > folder.size() && rest[folder.size()] == '/') return std::string(rest);
    return fmt::format("{}/{}", folder, rest);
}

// A mod's file name must stay one name inside "mods".
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

class Planner {
public:
    Planner(const fs::path& build_dir, const ClientManifest& manifest) : build_dir_(build_dir), manifest_(manifest) {}

    // One object or mod with its derived relative path; `override` makes it replace every planned entry of
    // the same path (the build folder's own objects).
    void add(std::string_view key, const std::string& relative, std::uint64_t size, const std::string& etag,
             bool honour_no_overwrite, bool override, std::string_view origin) {
        auto local = accept_relative_path(relative, origin);
        if (!local) return;
        plan_.expected.insert(relative);
        fs::path target = build_dir_ / *local;
        bool needed = check_file_needs_download(target, size, etag, relative, manifest_.no_overwrite_paths,
                                                honour_no_overwrite);
        QueuedFile entry{std::string(key), std::move(target), relative, size, etag};
        auto same = [&](const QueuedFile& q) { return q.label == relative; };
        auto first = std::find_if(plan_.downloads.begin(), plan_.downloads.end(), same);
        if (override && first != plan_.downloads.end()) {
            auto at = std::distance(plan_.downloads.begin(), first);
            std::erase_if(plan_.downloads, same);
            if (needed) plan_.downloads.insert(plan_.downloads.begin() + at, std::move(entry));
            return;
        }
        if (!needed) return;
        // Two mods with one file name, or a mod that the build folder also holds: one target, one download
        // (the later entry, as a run one after the other would leave it), never two writers of one file.
        if (first != plan_.downloads.end()) {
            *first = std::move(entry);
            return;
        }
        plan_.downloads.push_back(std::move(entry));
    }

    void remove(const fs::path& target) { plan_.remove.push_back(target); }

    ClientPlan take() { return std::move(plan_); }

private:
    const fs::path& build_dir_;
    const ClientManifest& manifest_;
    ClientPlan plan_;
};

// The version root's client jar: a top-level "minecraft.jar", else a top-level "client.jar" (any case).
const S3ObjectItem* choose_client_jar(const std::vector<S3ObjectItem>& root, std::string_view prefix) {
    for (std::string_view wanted : {"minecraft.jar", "client.jar"}) {
        for (const auto& item : root) {
            auto rest = rest_of(item, prefix);
            if (rest && rest->find('/') == std::string::npos && text::to_lower_ascii(*rest) == wanted) return &item;
        }
    }
    return nullptr;
}

// A gzip-compressed servers.dat left in the folder (the store may hold it compressed) is unpacked in place;
// anything that goes wrong leaves the file as it was.
void unpack_local_servers_dat(const fs::path& build_dir) {
    const fs::path file = build_dir / "servers.dat";
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return;
    in.close();
    if (bytes.size() <= 1 || !has_gzip_magic(bytes)) return;
    auto plain = gunzip(bytes);
    if (!plain) return;
    const fs::path part = temporary_download_path(file);
    std::error_code ec;
    if (!platform::write_file_synced(part, *plain)) fs::rename(part, file, ec);
    else ec = std::make_error_code(std::errc::io_error);
    if (ec) {
        fs::remove(part, ec);
        return;
    }
    logger.info("Распакован локальный servers.dat после синхронизации");
}

}  // namespace

std::array<std::string, kClientListingCount> client_listing_prefixes(std::string_view version, std::string_view slug) {
    const std::string_view os = platform::platform_word();
    return {
        fmt::format("launcher/libraries/{}/", version),
        fmt::format("launcher/clients/{}/libraries/", version),
        fmt::format("launcher/natives/{}/{}/", version, os),
        fmt::format("launcher/clients/{}/natives/{}/", version, os),
        fmt::format("launcher/clients/{}/natives/", version),
        fmt::format("launcher/clients/{}/", version),
        fmt::format("launcher/clients/{}/config/", version),
        fmt::format("launcher/clients/{}/{}/", version, slug),
    };
}

ClientPlan plan_client_files(const std::array<std::vector<S3ObjectItem>, kClientListingCount>& listings,
                             const std::array<std::string, kClientListingCount>& prefixes, const fs::path& build_dir,
                             std::string_view version, const ClientManifest& manifest,
                             const std::map<std::string, bool>& optional_choices) {
    auto at = [](ClientListing l) { return static_cast<std::size_t>(l); };
    Planner planner(build_dir, manifest);

    auto add_listed = [&](std::size_t source, auto&& relative_of, bool build_folder) {
        for (const auto& item : listings[source]) {
            auto rest = rest_of(item, prefixes[source]);
            if (!rest) continue;
            if (build_folder && item.key.ends_with("manifest.json")) continue;
            std::string relative = relative_of(*rest);
            bool honour = !(build_folder && relative == "servers.dat");
            planner.add(item.key, relative, item.size, item.etag, honour, build_folder, item.key);
        }
    };

    std::size_t libraries = listings[at(ClientListing::Libraries)].empty() ? at(ClientListing::VersionLibraries)
                                                                           : at(ClientListing::Libraries);
    add_listed(libraries, [](std::string_view rest) { return under_folder(rest, "libraries"); }, false);

    for (ClientListing natives :
         {ClientListing::Natives, ClientListing::VersionPlatformNatives, ClientListing::VersionNatives}) {
        if (listings[at(natives)].empty()) continue;
        add_listed(at(natives), [](std::string_view rest) { return under_folder(rest, "natives"); }, false);
        break;
    }

    if (const auto* jar = choose_client_jar(listings[at(ClientListing::VersionRoot)],
                                            prefixes[at(ClientListing::VersionRoot)]))
        planner.add(jar->key, "minecraft.jar", jar->size, jar->etag, true, false, jar->key);

    add_listed(at(ClientListing::Config), [](std::string_view rest) { return "config/" + std::string(rest); }, false);
    add_listed(at(ClientListing::Build), [](std::string_view rest) { return std::string(rest); }, true);

    for (const auto& mod : manifest.required_mods) {
        if (!is_plain_file_name(mod.file_name)) {
            logger.warn(fmt::format("Мод '{}' пропущен: недопустимое имя файла '{}'", mod.id, mod.file_name));
            continue;
        }
        planner.add(mod.s3_key, "mods/" + mod.file_name, mod.size, mod.etag, true, false, mod.s3_key);
    }
    for (const auto& mod : manifest.optional_mods) {
        if (!is_plain_file_name(mod.file_name)) {
            logger.warn(fmt::format("Мод '{}' пропущен: недопустимое имя файла '{}'", mod.id, mod.file_name));
            continue;
        }
        auto choice = optional_choices.find(mod.id);
        bool enabled = choice != optional_choices.end() ? choice->second : mod.default_enabled;
        std::string relative = "mods/" + mod.file_name;
        if (enabled) {
            std::string key = optional_mod_key(mod, version);
            planner.add(key, relative, mod.size, mod.etag, false, false, key);
        } else if (auto local = safe_relative_path(relative); local && reached_without_links(build_dir, *local)) {
            std::error_code ec;
            if (fs::symlink_status(build_dir / *local, ec).type() != fs::file_type::not_found && !ec)
                planner.remove(build_dir / *local);
        }
    }
    return planner.take();
}

Result<Unit, std::string> sync_client_files(const S3Auth& auth, const http::Client& client, std::string_view base_url,
                                            std::string_view version, std::string_view slug, const fs::path& build_dir,
                                            const ClientManifest& manifest,
                                            const std::map<std::string, bool>& optional_choices,
                                            Channel<SyncProgress>::Sender progress,
                                            const NativesExtractor& extract_natives, const S3Limits& limits) {
    const auto prefixes = client_listing_prefixes(version, slug);
    // The clean-up's walk reads the build folder while the listings arrive and the local files are checked;
    // what it finds is deleted only once every transfer has succeeded. Files written meanwhile are expected
    // ones, and a transfer's temporary file it sees is gone (renamed) by the time the deletions run.
    auto candidates = std::async(std::launch::async, [&] {
        return find_clean_up_candidates(build_dir, manifest.protected_paths, manifest.ignored_paths,
                                        manifest.no_overwrite_paths);
    });

    // All eight at once, each to its own end: one failing does not stop the others.
    std::array<std::optional<Result<std::vector<S3ObjectItem>, std::string>>, kClientListingCount> results;
    auto listed = run_bounded(kClientListingCount, kClientListings, [&](std::size_t i, std::stop_token) {
        results[i].emplace(fetch_s3_xml_list(client, base_url, prefixes[i], auth, limits));
        return Result<Unit, std::string>(ok());
    });
    if (!listed) return listed;
    for (ClientListing required :
         {ClientListing::Libraries, ClientListing::VersionRoot, ClientListing::Config, ClientListing::Build}) {
        auto& r = *results[static_cast<std::size_t>(required)];
        if (!r) return err(std::move(r.error()));
    }
    std::array<std::vector<S3ObjectItem>, kClientListingCount> listings;
    for (std::size_t i = 0; i < kClientListingCount; ++i)
        if (*results[i]) listings[i] = std::move(**results[i]);

    ClientPlan plan = plan_client_files(listings, prefixes, build_dir, version, manifest, optional_choices);
    for (const auto& file : plan.remove) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }

    StoreAccess store{client, std::string(base_url), auth, limits};
    if (auto got = download_queued_files(store, plan.downloads, kClientFileTransfers, progress); !got) return got;

    if (extract_natives)
        for (const auto& name : extract_natives(build_dir)) plan.expected.insert("natives/" + name);
    plan.expected.insert(std::string(kAuthlibInjectorRelative));
    remove_unexpected_files(build_dir, candidates.get(), plan.expected);
    unpack_local_servers_dat(build_dir);
    return ok();
}

}  // namespace qm::sync
