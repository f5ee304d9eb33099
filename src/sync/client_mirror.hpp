// The mirror of a build's client files into its folder (clients/<slug> of the game folder), just before the
// game starts: eight listings of the store at once, every object mapped to a path below the build folder, the
// required and the chosen optional mods of the manifest added, what is missing or changed downloaded (16 at a
// time, each finished file reported), the natives unpacked, unlisted files removed from the managed folders,
// and a gzip-compressed servers.dat left in the folder unpacked.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "net/http.hpp"
#include "common/channel.hpp"
#include "common/result.hpp"
#include "sync/manifest.hpp"
#include "sync/progress.hpp"
#include "sync/s3_list.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"
#include "sync/transfer_stage.hpp"

namespace qm::sync {

// The agent jar that the step after the mirror provisions; the mirror's clean-up must not take it for an
// unlisted library, or it would be deleted and fetched again before every launch.
inline constexpr std::string_view kAuthlibInjectorRelative = "libraries/authlib-injector.jar";

// The eight listings, in this order: shared libraries, the version's libraries, shared natives, the
// version's platform natives, the version's natives, the version root (client jar), the version's config,
// the server's own build folder.
enum class ClientListing { Libraries, VersionLibraries, Natives, VersionPlatformNatives, VersionNatives, VersionRoot,
                           Config, Build };
inline constexpr std::size_t kClientListingCount = 8;

// The prefixes of the eight listings for a game version and a server, with this platform's word in the two
// natives prefixes that name one.
std::array<std::string, kClientListingCount> client_listing_prefixes(std::string_view version, std::string_view slug);

// What the mirror decided: the downloads in plan order, every relative path ("/" separators) that the build
// provides, and the files of disabled optional mods to delete.
struct ClientPlan {
    std::vector<QueuedFile> downloads;
    std::unordered_set<std::string> expected;
    std::vector<std::filesystem::path> remove;
};

// The local check's answers made before the plan (while the listings arrive): per listing and object index,
// and per entry of the manifest's mod lists, whether the file must be downloaded. An object or mod without an
// answer is checked by the plan itself.
struct ListingChecks {
    std::array<std::vector<std::optional<bool>>, kClientListingCount> listed;
    std::vector<std::optional<bool>> required_mods;
    std::vector<std::optional<bool>> optional_mods;  // the enabled ones
    // Per object index of the build folder's listing: its download began as soon as its page was checked. The
    // plan provides such a file but leaves its download to the one under way (no entry of its own).
    std::vector<bool> fetching;
};

// Checks one page of a listing whose objects the plan always uses when the listing holds any (the shared
// libraries and natives, the config and the build folder; the others are left to the plan), with the same
// paths and rules as the plan, and records the answers in `checks`. Reads local files and changes nothing.
void check_listing_page(ClientListing listing, std::string_view prefix, std::size_t first,
                        std::span<const S3ObjectItem> page, const std::filesystem::path& build_dir,
                        const ClientManifest& manifest, ListingChecks& checks);

// The same check of whole listings, on kLocalCheckThreads threads, as the mirror makes it while they arrive.
ListingChecks check_listings(const std::array<std::vector<S3ObjectItem>, kClientListingCount>& listings,
                             const std::array<std::string, kClientListingCount>& prefixes,
                             const std::filesystem::path& build_dir, const ClientManifest& manifest);

// Plans the mirror from the eight listings (a failed optional listing passed as empty) against the local
// files: sources chosen, paths derived and checked for safety, the build folder's objects overriding the
// others, mods added. Reads local files (sizes, MD5s) where `checks` has no answer, and changes nothing.
ClientPlan plan_client_files(const std::array<std::vector<S3ObjectItem>, kClientListingCount>& listings,
                             const std::array<std::string, kClientListingCount>& prefixes,
                             const std::filesystem::path& build_dir, std::string_view version,
                             const ClientManifest& manifest, const std::map<std::string, bool>& optional_choices,
                             const ListingChecks* checks = nullptr);

// Unpacks the host's natives into the build's "natives" folder and names the files there (the launch's
// natives routine; passed in because that routine belongs to the launch, which builds on this module).
using NativesExtractor = std::function<std::set<std::string>(const std::filesystem::path& build_dir)>;

// The mirror: success, or the failure text for the player (a failed required listing or download, unchanged).
// Progress goes to `progress` without waiting (a full channel drops the report); the sender is dropped when the
// mirror ends. Writes and deletes only inside `build_dir`, never through a link. Blocks the caller.
//
// Order: the local files are checked on a few threads while the listings arrive, page by page. A build-folder
// object that needs a download and that nothing can take the place of (no mod of the manifest has its path,
// its key has no "\") is fetched at once; every other download waits until all eight listings are in and the
// plan is made. Nothing is deleted before that: disabled mods then, unlisted files after every download has
// arrived, and only when every listing arrived whole (see `S3Listing::whole`). A failed download stops the
// listings still running and ends the mirror with its text.
Result<Unit, std::string> sync_client_files(const S3Auth& auth, const http::Client& client, std::string_view base_url,
                                            std::string_view version, std::string_view slug,
                                            const std::filesystem::path& build_dir, const ClientManifest& manifest,
                                            const std::map<std::string, bool>& optional_choices,
                                            Channel<SyncProgress>::Sender progress,
                                            const NativesExtractor& extract_natives, const S3Limits& limits = {});

}  // namespace qm::sync
