/*
 * Fetches the back end's launcher downloads, picks the address for this build and checks it for an
 * update; a step that fails ends the check with its error text, while an empty address or a check
 * that finds nothing is a success without an update.
 */
#include "app/update_tasks.hpp"

#include "api/client.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

namespace qm::app {

std::string launcher_download_url(const api::LauncherDownloads& downloads) {
    switch (platform::launcher_build()) {
        case platform::LauncherBuild::Windows: return std::string(text::trim(downloads.windows_url));
        case platform::LauncherBuild::Linux: return std::string(text::trim(downloads.linux_url));
        case platform::LauncherBuild::MacOs: return std::string(text::trim(downloads.macos_url));
    }
    return {};
}

fx::CheckForUpdate::Output update_check_task(std::string_view api_url, const updater::CheckOptions& options) {
    auto api = api::ApiClient::create(api_url);
    if (!api) return err(api.error().text());
    auto downloads = api->get_launcher_downloads();
    if (!downloads) return err(downloads.error().text());
    const std::string url = launcher_download_url(*downloads);
    if (url.empty()) return std::optional<UpdateInfo>();
    auto found = updater::check_for_update(api->client, url, options);
    if (!found) return err(found.error().text());
    if (!*found) return std::optional<UpdateInfo>();
    // The first star opens the result and the second the optional; both were tested above.
    auto& info = **found;
    return std::optional<UpdateInfo>(UpdateInfo{std::move(info.url), std::move(info.md5), info.size});
}

}  // namespace qm::app
