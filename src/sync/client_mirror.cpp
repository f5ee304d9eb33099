#include "sync/client_mirror.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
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

std::string_view strip_leading_slashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    return text;
}

// The rest of a listed key below its prefix, "\" turned into "/"; nothing for a folder marker or a key
// outside the prefix.
std::optional<std::string> rest_of(const S3ObjectItem& item, std::string_view prefix) {
    if (item.key.ends_with('/') || !item.key.starts_with(prefix)) return std::nullopt;
    return paths::forward_slashes(std::string_view(item.key).substr(prefix.size()));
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

// One object or mod that the plan may fetch, with the relative path derived for it.
struct Candidate {
    std::string_view key;
    std::string relative;
    std::uint64_t size = 0;
    std::string_view etag;
    bool honour_no_overwrite = true;  // the no-overwrite patterns keep an existing local file
    bool overrides = false;           // the build folder's own object: it decides for its path alone
    std::string_view origin;          // what a refused path came from, for the log
    std::optional<bool> known;        // the local check's answer, when it was made beforehand
};

class Planner {
public:
    Planner(const fs::path& build_dir, const ClientManifest& manifest) : build_dir_(build_dir), manifest_(manifest) {}

    void add(Candidate c) {
        // An early answer was given only to a path found safe; the local path is built when it is needed.
        std::optional<fs::path> local;
        if (!c.known || *c.known) {
            local = accept_relative_path(c.relative, c.origin);
            if (!local) return;
        }
        plan_.expected.insert(c.relative);
        fs::path target = local ? build_dir_ / *local : fs::path();
        bool needed = c.known ? *c.known
                              : check_file_needs_download(target, c.size, c.etag, c.relative,
                                                          manifest_.no_overwrite_paths, c.honour_no_overwrite);
        if (!needed) {
            // The build folder's current file wins over whatever an earlier listing planned for its path.
            if (c.overrides) downloads_.remove(c.relative);
            return;
        }
        // Two mods with one file name, or a mod that the build folder also holds: one target, one download.
        downloads_.add({std::string(c.key), std::move(target), std::move(c.relative), c.size, std::string(c.etag)});
    }

    void remove(const fs::path& target) { plan_.remove.push_back(target); }

    ClientPlan take() {
        plan_.downloads = std::move(downloads_).take();
        return std::move(plan_);
    }

private:
    const fs::path& build_dir_;
    const ClientManifest& manifest_;
    ClientPlan plan_;
    DownloadQueue downloads_;
};

// The relative path that a listed object gets in the build folder and whether the no-overwrite patterns apply
// to it; nothing for an object that the plan skips (a folder marker, a key outside the prefix, the build
// folder's manifest) and for the version root, whose client jar is chosen apart.
struct ListedPath {
    std::string relative;
    bool honour_no_overwrite = true;
};

std::optional<ListedPath> listed_path(ClientListing source, const S3ObjectItem& item, std::string_view prefix) {
    auto rest = rest_of(item, prefix);
    if (!rest) return std::nullopt;
    switch (source) {
        case ClientListing::Libraries:
        case ClientListing::VersionLibraries:
            return ListedPath{under_folder(*rest, "libraries")};
        case ClientListing::Natives:
        case ClientListing::VersionPlatformNatives:
        case ClientListing::VersionNatives:
            return ListedPath{under_folder(*rest, "natives")};
        case ClientListing::Config:
            return ListedPath{"config/" + *rest};
        case ClientListing::Build:
            if (item.key.ends_with("manifest.json")) return std::nullopt;
            // The build's server list always follows the store, whatever the no-overwrite patterns say.
            return ListedPath{*rest, *rest != "servers.dat"};
        case ClientListing::VersionRoot:
            break;
    }
    return std::nullopt;
}

constexpr std::size_t at(ClientListing l) { return static_cast<std::size_t>(l); }

// The listings whose objects the plan uses whenever they hold any; the others only stand in for an empty one
// (the version's libraries and natives) or give one object (the version root's client jar).
bool always_used(ClientListing l) {
    return l == ClientListing::Libraries || l == ClientListing::Natives || l == ClientListing::Config ||
           l == ClientListing::Build;
}

// Checks the pages of the listings on a thread of its own while further pages arrive, so that the local check
// of a current build overlaps its listings instead of following them. The checks still run one at a time, and
// every answer is in before the plan is made, so before any download.
class EarlyChecks {
public:
    EarlyChecks(const fs::path& build_dir, const ClientManifest& manifest,
                const std::array<std::string, kClientListingCount>& prefixes)
        : build_dir_(build_dir), manifest_(manifest), prefixes_(prefixes) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread: the plan checks everything itself.
        }
    }
    EarlyChecks(const EarlyChecks&) = delete;
    EarlyChecks& operator=(const EarlyChecks&) = delete;
    ~EarlyChecks() { abandon(); }

    // Called from the listing threads; the page is copied when it is one to check.
    void submit(ClientListing listing, std::size_t first, std::span<const S3ObjectItem> page) {
        if (!worker_.joinable() || !always_used(listing)) return;
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back({listing, first, {page.begin(), page.end()}});
        ready_.notify_one();
    }

    // Waits until every submitted page is checked; the answers.
    ListingChecks finish() {
        close(false);
        return std::move(checks_);
    }

    // The pages not yet checked are dropped (the mirror has failed).
    void abandon() { close(true); }

private:
    struct Page {
        ClientListing listing;
        std::size_t first;
        std::vector<S3ObjectItem> items;
    };

    void close(bool stop) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            if (stop) stopped_ = true;
        }
        ready_.notify_one();
        if (worker_.joinable()) worker_.join();
    }

    void work() {
        while (true) {
            Page page;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopped_ || closed_ || !queue_.empty(); });
                if (stopped_ || queue_.empty()) return;
                page = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                check_listing_page(page.listing, prefixes_[at(page.listing)], page.first, page.items, build_dir_,
                                   manifest_, checks_);
            } catch (const std::exception&) {
                return;  // what is left unanswered the plan checks itself, on the mirror's own thread
            }
        }
    }

    const fs::path& build_dir_;
    const ClientManifest& manifest_;
    const std::array<std::string, kClientListingCount>& prefixes_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Page> queue_;
    bool closed_ = false;
    bool stopped_ = false;
    ListingChecks checks_;  // written by the worker only, read once it has ended
    std::thread worker_;
};

// The version root's client jar: a top-level "minecraft.jar", else a top-level "client.jar" (any case).
const S3ObjectItem* choose_client_jar(const std::vector<S3ObjectItem>& root, std::string_view prefix) {
    // The version root lists the whole version, so this looks at every key without copying any.
    for (std::string_view wanted : {"minecraft.jar", "client.jar"}) {
        for (const auto& item : root) {
            std::string_view key = item.key;
            if (!key.starts_with(prefix) || key.ends_with('/')) continue;
            std::string_view rest = key.substr(prefix.size());
            if (rest.find_first_of("/\\") == std::string_view::npos && text::iequals_ascii(rest, wanted)) return &item;
        }
    }
    return nullptr;
}

// A gzip-compressed servers.dat left in the folder (the store may hold it compressed) is unpacked in place;
// anything that goes wrong leaves the file as it was.
void unpack_local_servers_dat(const fs::path& build_dir) {
    const fs::path file = build_dir / "servers.dat";
    if (gunzip_file_in_place(file, temporary_download_path(file)).kind == GzipFileOutcome::Kind::Unpacked)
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

void check_listing_page(ClientListing listing, std::string_view prefix, std::size_t first,
                        std::span<const S3ObjectItem> page, const fs::path& build_dir, const ClientManifest& manifest,
                        ListingChecks& checks) {
    if (!always_used(listing)) return;  // the plan checks these itself when it uses them
    auto& answers = checks[at(listing)];
    if (answers.size() < first + page.size()) answers.resize(first + page.size());
    for (std::size_t k = 0; k < page.size(); ++k) {
        auto path = listed_path(listing, page[k], prefix);
        if (!path) continue;
        auto local = safe_relative_path(path->relative);  // the plan logs what it refuses
        if (!local) continue;
        answers[first + k] = check_file_needs_download(build_dir / *local, page[k].size, page[k].etag, path->relative,
                                                       manifest.no_overwrite_paths, path->honour_no_overwrite);
    }
}

ClientPlan plan_client_files(const std::array<std::vector<S3ObjectItem>, kClientListingCount>& listings,
                             const std::array<std::string, kClientListingCount>& prefixes, const fs::path& build_dir,
                             std::string_view version, const ClientManifest& manifest,
                             const std::map<std::string, bool>& optional_choices, const ListingChecks* checks) {
    Planner planner(build_dir, manifest);

    auto add_listed = [&](ClientListing source) {
        const auto& items = listings[at(source)];
        for (std::size_t j = 0; j < items.size(); ++j) {
            const auto& item = items[j];
            auto path = listed_path(source, item, prefixes[at(source)]);
            if (!path) continue;
            std::optional<bool> known;
            if (checks && j < (*checks)[at(source)].size()) known = (*checks)[at(source)][j];
            planner.add({.key = item.key,
                         .relative = std::move(path->relative),
                         .size = item.size,
                         .etag = item.etag,
                         .honour_no_overwrite = path->honour_no_overwrite,
                         .overrides = source == ClientListing::Build,
                         .origin = item.key,
                         .known = known});
        }
    };

    add_listed(listings[at(ClientListing::Libraries)].empty() ? ClientListing::VersionLibraries
                                                              : ClientListing::Libraries);

    for (ClientListing natives :
         {ClientListing::Natives, ClientListing::VersionPlatformNatives, ClientListing::VersionNatives}) {
        if (listings[at(natives)].empty()) continue;
        add_listed(natives);
        break;
    }

    if (const auto* jar = choose_client_jar(listings[at(ClientListing::VersionRoot)],
                                            prefixes[at(ClientListing::VersionRoot)]))
        planner.add({.key = jar->key, .relative = "minecraft.jar", .size = jar->size, .etag = jar->etag, .origin = jar->key});

    add_listed(ClientListing::Config);
    add_listed(ClientListing::Build);

    for (const auto& mod : manifest.required_mods) {
        if (!is_plain_file_name(mod.file_name)) {
            logger.warn(fmt::format("Мод '{}' пропущен: недопустимое имя файла '{}'", mod.id, mod.file_name));
            continue;
        }
        planner.add({.key = mod.s3_key, .relative = "mods/" + mod.file_name, .size = mod.size, .etag = mod.etag,
                     .origin = mod.s3_key});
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
            // The mods folder is managed: no-overwrite patterns never apply in it.
            planner.add({.key = key, .relative = relative, .size = mod.size, .etag = mod.etag,
                         .honour_no_overwrite = false, .origin = key});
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

    // All eight at once, each to its own end: one failing does not stop the others. Each page is checked
    // against the local files as soon as it is read.
    EarlyChecks early(build_dir, manifest, prefixes);
    std::array<std::optional<Result<std::vector<S3ObjectItem>, std::string>>, kClientListingCount> results;
    auto listed = run_bounded(kClientListingCount, kClientListings, [&](std::size_t i, std::stop_token) {
        const auto listing = static_cast<ClientListing>(i);
        results[i].emplace(fetch_s3_xml_list(
            client, base_url, prefixes[i], auth, limits,
            [&](std::size_t first, std::span<const S3ObjectItem> page) { early.submit(listing, first, page); }));
        return Result<Unit, std::string>(ok());
    });
    if (!listed) return listed;
    for (ClientListing required :
         {ClientListing::Libraries, ClientListing::VersionRoot, ClientListing::Config, ClientListing::Build}) {
        auto& r = *results[at(required)];
        if (!r) return err(std::move(r.error()));
    }
    std::array<std::vector<S3ObjectItem>, kClientListingCount> listings;
    for (std::size_t i = 0; i < kClientListingCount; ++i)
        if (*results[i]) listings[i] = std::move(**results[i]);

    const ListingChecks checks = early.finish();
    ClientPlan plan = plan_client_files(listings, prefixes, build_dir, version, manifest, optional_choices, &checks);
    for (const auto& file : plan.remove) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }

    StoreAccess store{client, std::string(base_url), auth, limits};
    if (auto got = download_queued_files(store, build_dir, plan.downloads, kClientFileTransfers, progress); !got) return got;

    if (extract_natives)
        for (const auto& name : extract_natives(build_dir)) plan.expected.insert("natives/" + name);
    plan.expected.insert(std::string(kAuthlibInjectorRelative));
    remove_unexpected_files(build_dir, candidates.get(), plan.expected);
    unpack_local_servers_dat(build_dir);
    return ok();
}

}  // namespace qm::sync
