#include "sync/client_mirror.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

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
    bool fetching = false;            // its download is already under way (see ListingChecks::fetching)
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
        if (c.fetching) {
            // The download under way is this path's last word, as this build-folder object would be.
            downloads_.remove(c.relative);
            plan_.expected.insert(std::move(c.relative));
            return;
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

// Whether an optional mod is wanted: the player's choice, else its default.
bool is_enabled(const OptionalModEntry& mod, const std::map<std::string, bool>& choices) {
    auto choice = choices.find(mod.id);
    return choice != choices.end() ? choice->second : mod.default_enabled;
}

// One file that the local check looks at: its relative path (empty: nothing to check) and what the store says
// of it.
struct CheckItem {
    std::string key;
    std::string relative;
    std::uint64_t size = 0;
    std::string etag;
    bool honour_no_overwrite = true;
};

std::optional<bool> check_item(const CheckItem& item, const fs::path& build_dir, const ClientManifest& manifest,
                               fs::path* target = nullptr) {
    if (item.relative.empty()) return std::nullopt;
    auto local = safe_relative_path(item.relative);  // the plan logs what it refuses
    if (!local) return std::nullopt;
    fs::path file = build_dir / *local;
    bool needed = check_file_needs_download(file, item.size, item.etag, item.relative, manifest.no_overwrite_paths,
                                            item.honour_no_overwrite);
    if (target) *target = std::move(file);
    return needed;
}

CheckItem listed_item(ClientListing listing, const S3ObjectItem& object, std::string_view prefix) {
    auto path = listed_path(listing, object, prefix);
    if (!path) return {};
    return {object.key, std::move(path->relative), object.size, object.etag, path->honour_no_overwrite};
}

// The local check of listing pages and of the manifest's mods on a few threads of its own, made while the
// listings arrive, so that the check of a current build overlaps its listings instead of following them. Every
// answer is in before the plan is made. Of the build folder's own objects, those that are certainly to be
// fetched are told to `on_certain` as soon as they are checked (see `is_certain`).
class EarlyChecks {
public:
    using Certain = std::function<void(QueuedFile)>;

    EarlyChecks(const fs::path& build_dir, const ClientManifest& manifest,
                const std::array<std::string, kClientListingCount>& prefixes, Certain on_certain = {})
        : build_dir_(build_dir), manifest_(manifest), prefixes_(prefixes), on_certain_(std::move(on_certain)) {
        for (const auto& mod : manifest.required_mods) mod_paths_.insert("mods/" + mod.file_name);
        for (const auto& mod : manifest.optional_mods) mod_paths_.insert("mods/" + mod.file_name);
    }
    EarlyChecks(const EarlyChecks&) = delete;
    EarlyChecks& operator=(const EarlyChecks&) = delete;
    ~EarlyChecks() { abandon(); }

    // Called from the listing threads; the page is copied when it is one to check.
    void submit(ClientListing listing, std::size_t first, std::span<const S3ObjectItem> page) {
        if (!always_used(listing)) return;
        std::vector<CheckItem> items;
        items.reserve(page.size());
        for (const auto& object : page) items.push_back(listed_item(listing, object, prefixes_[at(listing)]));
        queue(Source::Listed, listing, first, std::move(items));
    }

    // The manifest's mods, known before any listing: their files are checked meanwhile.
    void submit_mods(std::string_view version, const std::map<std::string, bool>& choices) {
        std::vector<CheckItem> required, optional;
        for (const auto& mod : manifest_.required_mods) {
            if (!is_plain_file_name(mod.file_name)) required.emplace_back();
            else required.push_back({mod.s3_key, "mods/" + mod.file_name, mod.size, mod.etag, true});
        }
        for (const auto& mod : manifest_.optional_mods) {
            // The mods folder is managed: no-overwrite patterns never apply in it.
            if (!is_plain_file_name(mod.file_name) || !is_enabled(mod, choices)) optional.emplace_back();
            else optional.push_back({optional_mod_key(mod, version), "mods/" + mod.file_name, mod.size, mod.etag, false});
        }
        queue(Source::RequiredMods, ClientListing::Libraries, 0, std::move(required));
        queue(Source::OptionalMods, ClientListing::Libraries, 0, std::move(optional));
    }

    // Waits until every submitted item is checked; the answers.
    ListingChecks finish() {
        close(false);
        ListingChecks out;
        for (auto& page : pages_) {
            auto& answers = page->source == Source::Listed         ? out.listed[at(page->listing)]
                            : page->source == Source::RequiredMods ? out.required_mods
                                                                   : out.optional_mods;
            if (answers.size() < page->first + page->answers.size()) answers.resize(page->first + page->answers.size());
            std::copy(page->answers.begin(), page->answers.end(), answers.begin() + page->first);
            if (page->source != Source::Listed || page->listing != ClientListing::Build) continue;
            if (out.fetching.size() < page->first + page->fetching.size())
                out.fetching.resize(page->first + page->fetching.size());
            std::copy(page->fetching.begin(), page->fetching.end(), out.fetching.begin() + page->first);
        }
        return out;
    }

    // The items not yet checked are dropped (the mirror has failed).
    void abandon() { close(true); }

private:
    enum class Source { Listed, RequiredMods, OptionalMods };
    struct Page {
        Source source;
        ClientListing listing;
        std::size_t first;
        std::vector<CheckItem> items;              // released once every chunk of the page is checked
        std::vector<std::optional<bool>> answers;  // each written by the one worker that checks its chunk
        std::vector<bool> fetching;                // likewise: told to `on_certain`
        std::size_t unchecked_chunks = 0;          // under the lock
    };
    struct Chunk {
        Page* page;
        std::size_t begin, end;
    };
    // Small enough that a page of a thousand objects spreads over every worker.
    static constexpr std::size_t kChunk = 64;

    void queue(Source source, ClientListing listing, std::size_t first, std::vector<CheckItem> items) {
        if (items.empty()) return;
        std::lock_guard lock(mutex_);
        if (closed_) return;
        auto page = std::make_unique<Page>(Page{source, listing, first, std::move(items), {}, {}, 0});
        page->answers.resize(page->items.size());
        page->fetching.resize(page->items.size());
        for (std::size_t b = 0; b < page->items.size(); b += kChunk) {
            chunks_.push_back({page.get(), b, std::min(b + kChunk, page->items.size())});
            ++page->unchecked_chunks;
        }
        pages_.push_back(std::move(page));
        // A worker per chunk waiting, up to the limit: a current build keeps them all busy.
        for (std::size_t n = workers_.size(); n < kLocalCheckThreads && n < chunks_.size() + busy_; ++n) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;  // what no worker answers, the plan checks itself
            }
        }
        ready_.notify_all();
    }

    void close(bool stop) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            if (stop) stopped_ = true;
        }
        ready_.notify_all();
        for (auto& worker : workers_)
            if (worker.joinable()) worker.join();
    }

    // A build-folder object that the plan will surely fetch from this key: the plan takes the build folder's
    // answer for its path as is, unless a mod of the manifest has the same path, or another key of the listing
    // names the same file (only a key with "\" can: the plan sorts that out once every listing is in).
    bool is_certain(const Page& page, const CheckItem& item) const {
        return page.source == Source::Listed && page.listing == ClientListing::Build && on_certain_ &&
               item.key.find('\\') == std::string::npos && !mod_paths_.contains(item.relative);
    }

    void work() {
        while (true) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopped_ || closed_ || !chunks_.empty(); });
                if (stopped_ || chunks_.empty()) return;
                chunk = chunks_.front();
                chunks_.pop_front();
                ++busy_;
            }
            Page& page = *chunk.page;
            try {
                for (std::size_t k = chunk.begin; k < chunk.end; ++k) {
                    fs::path target;
                    page.answers[k] = check_item(page.items[k], build_dir_, manifest_, &target);
                    if (page.answers[k].value_or(false) && is_certain(page, page.items[k])) {
                        auto& item = page.items[k];
                        page.fetching[k] = true;
                        on_certain_({std::move(item.key), std::move(target), std::move(item.relative), item.size,
                                     std::move(item.etag)});
                    }
                }
            } catch (const std::exception&) {
                // What is left unanswered the plan checks itself, on the mirror's own thread.
            }
            std::lock_guard lock(mutex_);
            --busy_;
            // Only the answers are read after the check: the page's copies of the listing go now, not with the
            // plan (a cold build would otherwise hold every object twice until then).
            if (--page.unchecked_chunks == 0) std::vector<CheckItem>().swap(page.items);
        }
    }

    const fs::path& build_dir_;
    const ClientManifest& manifest_;
    const std::array<std::string, kClientListingCount>& prefixes_;
    const Certain on_certain_;
    std::unordered_set<std::string> mod_paths_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<Page>> pages_;
    std::deque<Chunk> chunks_;
    std::size_t busy_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
    std::vector<std::thread> workers_;
};

// An object right in the prefix's folder, not in one below it: its key less the prefix holds no separator.
bool is_top_level(const S3ObjectItem& item, std::string_view prefix) {
    std::string_view key = item.key;
    return key.starts_with(prefix) && key.find_first_of("/\\", prefix.size()) == std::string_view::npos;
}

// The version root's client jar: a top-level "minecraft.jar", else a top-level "client.jar" (any case).
const S3ObjectItem* choose_client_jar(const std::vector<S3ObjectItem>& root, std::string_view prefix) {
    for (std::string_view wanted : {"minecraft.jar", "client.jar"}) {
        for (const auto& item : root)
            if (is_top_level(item, prefix) && text::iequals_ascii(std::string_view(item.key).substr(prefix.size()), wanted))
                return &item;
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

std::optional<bool> answer_at(const std::vector<std::optional<bool>>* answers, std::size_t i) {
    if (!answers || i >= answers->size()) return std::nullopt;
    return (*answers)[i];
}

// The build folder's downloads that started before the plan, by relative path. Another key of the build
// listing may name the same file (it has a "\" where this one has a "/"), and the plan's last word on that file
// may then be the other key: that one is fetched once the first is in place, so that the later key decides, as
// in a plan made after every listing, and never two writers hold one file.
std::vector<QueuedFile> later_twins(const std::unordered_map<std::string, std::string>& early,
                                    const std::vector<S3ObjectItem>& build, std::string_view prefix,
                                    const fs::path& build_dir) {
    std::unordered_map<std::string, std::pair<std::size_t, const S3ObjectItem*>> seen;  // count, last object
    for (const auto& object : build) {
        if (object.key.find('\\') == std::string::npos) continue;
        auto path = listed_path(ClientListing::Build, object, prefix);
        if (!path || !early.contains(path->relative)) continue;
        auto& [count, last] = seen[path->relative];
        ++count;
        last = &object;
    }
    std::vector<QueuedFile> out;
    for (const auto& object : build) {
        auto path = listed_path(ClientListing::Build, object, prefix);
        if (!path) continue;
        auto twin = seen.find(path->relative);
        if (twin == seen.end() || object.key != early.at(path->relative)) continue;
        // The early key is listed before its last twin: the twin has the last word.
        if (&object < twin->second.second) {
            auto local = safe_relative_path(path->relative);
            const auto& last = *twin->second.second;
            out.push_back({last.key, build_dir / *local, path->relative, last.size, last.etag});
        }
        seen.erase(twin);
    }
    return out;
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
    auto& answers = checks.listed[at(listing)];
    if (answers.size() < first + page.size()) answers.resize(first + page.size());
    for (std::size_t k = 0; k < page.size(); ++k)
        answers[first + k] = check_item(listed_item(listing, page[k], prefix), build_dir, manifest);
}

ListingChecks check_listings(const std::array<std::vector<S3ObjectItem>, kClientListingCount>& listings,
                             const std::array<std::string, kClientListingCount>& prefixes, const fs::path& build_dir,
                             const ClientManifest& manifest) {
    EarlyChecks checks(build_dir, manifest, prefixes);
    for (std::size_t i = 0; i < kClientListingCount; ++i) checks.submit(static_cast<ClientListing>(i), 0, listings[i]);
    return checks.finish();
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
            planner.add({.key = item.key,
                         .relative = std::move(path->relative),
                         .size = item.size,
                         .etag = item.etag,
                         .honour_no_overwrite = path->honour_no_overwrite,
                         .overrides = source == ClientListing::Build,
                         .origin = item.key,
                         .known = answer_at(checks ? &checks->listed[at(source)] : nullptr, j),
                         .fetching = source == ClientListing::Build && checks && j < checks->fetching.size() &&
                                     checks->fetching[j]});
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

    for (std::size_t i = 0; i < manifest.required_mods.size(); ++i) {
        const auto& mod = manifest.required_mods[i];
        if (!is_plain_file_name(mod.file_name)) {
            logger.warn(fmt::format("Мод '{}' пропущен: недопустимое имя файла '{}'", mod.id, mod.file_name));
            continue;
        }
        planner.add({.key = mod.s3_key, .relative = "mods/" + mod.file_name, .size = mod.size, .etag = mod.etag,
                     .origin = mod.s3_key, .known = answer_at(checks ? &checks->required_mods : nullptr, i)});
    }
    for (std::size_t i = 0; i < manifest.optional_mods.size(); ++i) {
        const auto& mod = manifest.optional_mods[i];
        if (!is_plain_file_name(mod.file_name)) {
            logger.warn(fmt::format("Мод '{}' пропущен: недопустимое имя файла '{}'", mod.id, mod.file_name));
            continue;
        }
        std::string relative = "mods/" + mod.file_name;
        if (is_enabled(mod, optional_choices)) {
            std::string key = optional_mod_key(mod, version);
            // The mods folder is managed: no-overwrite patterns never apply in it.
            planner.add({.key = key, .relative = relative, .size = mod.size, .etag = mod.etag,
                         .honour_no_overwrite = false, .origin = key,
                         .known = answer_at(checks ? &checks->optional_mods : nullptr, i)});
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

    // The downloads of the build folder's own objects that are certainly wanted start as soon as their page is
    // checked; every other one waits for the plan, made once all eight listings are in. Nothing is deleted
    // before that either. The reports count from the first download; their total is the plan's.
    const StoreAccess store{&client, std::string(base_url), auth, limits};
    StageProgress counter(progress);
    DownloadStream downloads(store, build_dir, kClientFileTransfers, counter);
    std::mutex early_mutex;
    std::unordered_map<std::string, std::string> early;  // relative path -> key, of the downloads begun early
    EarlyChecks early_checks(build_dir, manifest, prefixes, [&](QueuedFile file) {
        {
            std::lock_guard lock(early_mutex);
            early.emplace(file.label, file.key);
        }
        downloads.add(std::move(file));
    });
    early_checks.submit_mods(version, optional_choices);

    // All eight at once, each to its own end: one failing does not stop the others (a failed download does).
    std::array<std::optional<Result<S3Listing, std::string>>, kClientListingCount> results;
    auto listed = run_bounded(kClientListingCount, kClientListings, [&](std::size_t i, std::stop_token) {
        const auto listing = static_cast<ClientListing>(i);
        // The version root lists the whole version again (the build folders below it too), of which the plan
        // only looks for the client jar: that listing keeps its top-level objects alone.
        ListingFilter keep;
        if (listing == ClientListing::VersionRoot)
            keep = [&prefix = prefixes[i]](const S3ObjectItem& item) { return is_top_level(item, prefix); };
        results[i].emplace(fetch_s3_listing(
            client, base_url, prefixes[i], auth, limits,
            [&](std::size_t first, std::span<const S3ObjectItem> page) { early_checks.submit(listing, first, page); },
            downloads.stop_token(), keep));
        return Result<Unit, std::string>(ok());
    });
    const ListingChecks checks = early_checks.finish();  // no download is added early after this
    auto give_up = [&](std::string text) -> Result<Unit, std::string> {
        downloads.stop();
        (void)downloads.finish();
        return err(std::move(text));
    };
    if (!listed) return give_up(std::move(listed.error()));
    if (downloads.stop_token().stop_requested()) return downloads.finish();  // an early download failed
    for (ClientListing required :
         {ClientListing::Libraries, ClientListing::VersionRoot, ClientListing::Config, ClientListing::Build}) {
        auto& r = *results[at(required)];
        if (!r) return give_up(std::move(r.error()));
    }
    // A file missing from a listing that failed or may not be whole may simply not have been listed.
    bool whole = true;
    std::array<std::vector<S3ObjectItem>, kClientListingCount> listings;
    for (std::size_t i = 0; i < kClientListingCount; ++i) {
        if (*results[i]) listings[i] = std::move((*results[i])->items);
        if (!*results[i] || !(*results[i])->whole) {
            whole = false;
            logger.warn(fmt::format("Список файлов S3 для '{}' получен не полностью: лишние файлы не удаляются",
                                    prefixes[i]));
        }
    }

    ClientPlan plan = plan_client_files(listings, prefixes, build_dir, version, manifest, optional_choices, &checks);
    for (const auto& file : plan.remove) {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
    auto after = later_twins(early, listings[at(ClientListing::Build)], prefixes[at(ClientListing::Build)], build_dir);
    std::unordered_set<std::string> later;
    for (const auto& file : after) later.insert(file.label);
    std::erase_if(plan.downloads,
                  [&](const QueuedFile& file) { return early.contains(file.label) || later.contains(file.label); });
    // The total first: the stream takes the plan's downloads a few at a time as it goes (see DownloadStream).
    counter.set_total(early.size() + after.size() + plan.downloads.size());
    for (auto& file : plan.downloads) downloads.add(std::move(file));
    if (auto got = downloads.finish(); !got) return got;
    if (!after.empty()) {
        DownloadStream twins(store, build_dir, kClientFileTransfers, counter);
        for (auto& file : after) twins.add(std::move(file));
        if (auto got = twins.finish(); !got) return got;
    }

    if (extract_natives)
        for (const auto& name : extract_natives(build_dir)) plan.expected.insert("natives/" + name);
    plan.expected.insert(std::string(kAuthlibInjectorRelative));
    if (whole) remove_unexpected_files(build_dir, candidates.get(), plan.expected);
    unpack_local_servers_dat(build_dir);
    return ok();
}

}  // namespace qm::sync
