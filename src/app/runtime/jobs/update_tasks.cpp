/*
 * Does the blocking work of the self-update: picks this system's build among the back end's
 * addresses, compares it with the running executable, downloads the candidate and tests it. The
 * first step that fails ends its task, and its error goes on as text. The UpdateInfo made by the
 * check carries the address, digest and size that the download passes to the updater, and the
 * download answers with the path of the candidate file.
 */
#include "app/runtime/jobs/update_tasks.hpp"

#include <cmath>
#include <limits>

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
    // Reached only for a build value outside the three cases; update_check_task then reads the
    // empty address as no update.
    return {};
}

fx::CheckForUpdate::Output update_check_task(std::string_view api_url, const api::ClientOptions& clients,
                                             const updater::CheckOptions& options) {
    auto api = api::ApiClient::create(api_url, clients);
    if (!api) return err(api.error().text());
    auto downloads = api->get_launcher_downloads();
    if (!downloads) return err(downloads.error().text());
    const std::string url = launcher_download_url(*downloads);
    if (url.empty()) return std::optional<UpdateInfo>();
    auto found = updater::check_for_update(api->client, url, options);
    if (!found) return err(found.error().text());
    // Two layers: the outer result holds a failure, while an empty inner optional means that the
    // check worked and found no update.
    if (!*found) return std::optional<UpdateInfo>();
    auto& info = **found;
    return std::optional<UpdateInfo>(UpdateInfo{std::move(info.url), std::move(info.md5), info.size});
}

std::int32_t whole_percent(float fraction) {
    // NaN has to be caught first: it fails both range comparisons below, and converting it to an
    // integer is undefined.
    if (std::isnan(fraction)) return 0;
    // In single precision, as the fraction itself: 0.01f × 100 is exactly 1 there, and just under 1 in double.
    const double percent = std::trunc(double(fraction * 100.0f));
    // The limits are compared in double, which holds both exactly; a float would round the
    // highest, 2147483647, up to 2147483648.
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    if (percent <= double(lowest)) return lowest;
    if (percent >= double(highest)) return highest;
    return std::int32_t(percent);
}

bool ProgressThinner::take(float fraction) {
    const std::int32_t percent = whole_percent(fraction);
    // Fractions of 0.101, 0.105 and 0.112 give 10, 10 and 11, so the second is held back. As last_
    // starts at -1, a first fraction of 0 still passes.
    if (percent == last_) return false;
    last_ = percent;
    return true;
}

void update_download_task(std::string_view api_url, const UpdateInfo& info, const SendMessage& send,
                          const api::ClientOptions& clients, updater::DownloadOptions options,
                          const std::optional<std::filesystem::path>& executable) {
    auto finish = [&](fx::DownloadUpdate::Output output) { send(fx::DownloadUpdate::answer(std::move(output))); };
    auto api = api::ApiClient::create(api_url, clients);
    if (!api) return finish(err(api.error().text()));
    // The default argument asks for the running executable, which may be unknown; without its path
    // there is no place for the candidate.
    if (!executable) return finish(err(updater::UpdateError::exe_path_unknown().text()));
    const auto files = updater::update_files(*executable);
    std::error_code ec;
    // If the status cannot be read, options.mode stays as the caller gave it and the download goes
    // on.
    if (auto status = std::filesystem::status(*executable, ec); !ec) options.mode = status.permissions();

    ProgressThinner thinner;
    auto forward = [&](float fraction) {
        // The whole percent only decides whether to send; the message carries the exact fraction.
        if (thinner.take(fraction)) send(msg::UpdateDownloadProgress{fraction});
    };
    auto downloaded = updater::download_update_file(api->download_client, {info.url, info.md5, info.size},
                                                    files.candidate, forward, options);
    if (!downloaded) return finish(err(downloaded.error().text()));
    // Goes past the thinner, so completion is reported even if 100 percent was already sent, and
    // comes before the final answer.
    send(msg::UpdateDownloadProgress{1.0f});
    finish(files.candidate);
}

fx::CheckUpdateCandidate::Output update_health_check_task(const std::filesystem::path& candidate, std::string_view md5,
                                                          const updater::HealthCheckOptions& options) {
    auto checked = updater::smoke_test_binary(candidate, md5, options);
    if (!checked) return err(checked.error().text());
    return candidate;
}

}  // namespace qm::app
