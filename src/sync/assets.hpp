// The game's shared assets of one asset index, mirrored into the assets folder of that game version: missing
// or wrongly sized files downloaded, 32 at a time, then a marker that lets later launches skip the store while
// the marker and the index file are both there. Files the store does not list are left alone.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.hpp"
#include "common/channel.hpp"
#include "common/result.hpp"
#include "sync/progress.hpp"
#include "sync/s3_list.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"
#include "sync/transfer_stage.hpp"

namespace qm::sync {

// "launcher/assets/{id}/".
std::string assets_prefix(std::string_view index_id);
// "indexes/{id}.json" and ".synced_{id}" inside the assets folder.
std::filesystem::path asset_index_file(const std::filesystem::path& assets_dir, std::string_view index_id);
std::filesystem::path assets_marker_file(const std::filesystem::path& assets_dir, std::string_view index_id);

// The objects of a listing that must be fetched (key, local file, path below the assets folder with "/"
// separators, listed size and tag), in listing order: folder markers, keys outside the prefix and
// keys that would leave the assets folder (refused by the shared relative-path check, and logged) are
// skipped, and so is an object whose local file has exactly the listed size. Keys that land in one file (they
// differ only in "\\" and "/") give one download at most, decided by the later of them.
std::vector<QueuedFile> plan_asset_downloads(const std::vector<S3ObjectItem>& listing, std::string_view prefix,
                                                const std::filesystem::path& assets_dir);

// The stage: success, or the failure text for the player. `progress` is lent: the caller closes it. Blocks
// the caller.
Result<Unit, std::string> sync_assets(const http::Client& client, std::string_view base_url, const S3Auth& auth,
                                      std::string_view index_id, const std::filesystem::path& assets_dir,
                                      Channel<SyncProgress>::Sender& progress, const S3Limits& limits = {});

}  // namespace qm::sync
