/*
 * Mirrors the stored assets of one index in four steps: list the objects, plan which differ
 * locally, download those, then write a marker. The marker comes last, so a run that fails on the
 * way is repeated at the next launch. Such a repeat lists everything again but skips the files
 * that already have the listed size.
 */
#include "sync/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "sync/relative_path.hpp"
#include "sync/s3_download.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

const log::Logger logger{"quillmarsh_launcher::sync"};

// The metadata of the path can be read and it names something.
bool exists_readable(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

}  // namespace

std::string assets_prefix(std::string_view index_id) { return fmt::format("launcher/assets/{}/", index_id); }

fs::path asset_index_file(const fs::path& assets_dir, std::string_view index_id) {
    return assets_dir / "indexes" / paths::from_utf8(fmt::format("{}.json", index_id));
}

fs::path assets_marker_file(const fs::path& assets_dir, std::string_view index_id) {
    return assets_dir / paths::from_utf8(fmt::format(".synced_{}", index_id));
}

std::vector<QueuedFile> plan_asset_downloads(const std::vector<S3ObjectItem>& listing, std::string_view prefix,
                                                const fs::path& assets_dir) {
    DownloadQueue plan;
    for (const auto& item : listing) {
        // The prefix test also guards the `substr` below. With prefix "launcher/assets/5/", the
        // key "launcher/assets/5/objects/ab/abcd" gets the label "objects/ab/abcd".
        if (text::ends_with(item.key, "/") || !text::starts_with(item.key, prefix)) continue;
        std::string label = paths::forward_slashes(std::string_view(item.key).substr(prefix.size()));
        auto relative = accept_relative_path(label, item.key);
        if (!relative) continue;
        auto target = assets_dir / *relative;
        std::error_code ec;
        // A missing file sets `ec` and is therefore queued. Only sizes are compared, so a local
        // file with other content of the same length is kept.
        auto size = fs::file_size(target, ec);
        // Keys that differ only in their separators name one file: the later one decides, and is fetched once.
        if (!ec && size == item.size) {
            // Example: "a\b" listed with 10 bytes is queued first, then "a/b" with 12 bytes
            // matches the local file, so the queued download is withdrawn.
            plan.remove(label);
            continue;
        }
        plan.add({item.key, std::move(target), std::move(label), item.size, item.etag});
    }
    return std::move(plan).take();
}

Result<Unit, std::string> sync_assets(const http::Client& client, std::string_view base_url, const S3Auth& auth,
                                      std::string_view index_id, const fs::path& assets_dir,
                                      Channel<SyncProgress>::Sender& progress, const S3Limits& limits) {
    const auto marker = assets_marker_file(assets_dir, index_id);
    // Only the presence of the marker counts, its content is not read. Deleting the marker or the
    // index file brings back the full comparison.
    if (exists_readable(marker) && exists_readable(asset_index_file(assets_dir, index_id))) {
        logger.info(fmt::format("Ресурсы Minecraft {} уже полностью синхронизированы, повторная проверка пропущена",
                                index_id));
        return ok();
    }

    const auto prefix = assets_prefix(index_id);
    auto listed = fetch_s3_xml_list(client, base_url, prefix, auth, limits);
    if (!listed) return err(std::move(listed).error());
    // An empty listing counts as success but leaves no marker, so the next launch asks the store
    // again.
    if (listed->empty()) {
        logger.info(fmt::format("Ассеты для версии '{}' не найдены в S3 (префикс '{}') или папка пуста", index_id, prefix));
        return ok();
    }

    auto queue = plan_asset_downloads(*listed, prefix, assets_dir);
    auto fetched = download_queued_files(StoreAccess{&client, std::string(base_url), auth, limits}, assets_dir, queue,
                                         kAssetTransfers, progress);
    // Returning before the marker is essential: with it, an incomplete set would be taken as
    // finished whenever the index file is present.
    if (!fetched) return fetched;

    // A marker that cannot be written only costs the next launch one more listing.
    std::error_code ec;
    // When the listing holds nothing but folder markers, the queue is empty and the assets folder
    // may not exist yet.
    fs::create_directories(assets_dir, ec);
    std::ofstream(marker, std::ios::binary | std::ios::trunc) << "ok";
    return ok();
}

}  // namespace qm::sync
