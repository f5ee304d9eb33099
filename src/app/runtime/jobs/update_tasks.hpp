// The self-update's work off the GUI thread, which its jobs (jobs/self_update.hpp) run: the check, the
// download and the candidate's health check. Blocking, and callable without the runner: each runs on the pool
// for blocking work (the download on a thread of its own, since it can last minutes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/client.hpp"
#include "api/storage.hpp"
#include "app/core/effects.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/files.hpp"
#include "updater/healthcheck.hpp"

namespace qm::app {

// The address of this system's build among the back end's launcher downloads, trimmed. The Linux build never
// takes the Windows address: that program would be downloaded and, where a handler for Windows programs is
// installed, even run.
std::string launcher_download_url(const api::LauncherDownloads& downloads);

// The update check for the back end at `api_url` on a client that `clients` builds: its launcher downloads,
// then the check of this system's address against the running executable. An empty address is no update, and
// nothing more is asked.
fx::CheckForUpdate::Output update_check_task(std::string_view api_url, const api::ClientOptions& clients = {},
                                             const updater::CheckOptions& options = {});

// The whole percent of a download fraction: the fraction × 100 truncated toward zero, a NaN counting as 0 and
// values beyond the 32-bit range held at its ends.
std::int32_t whole_percent(float fraction);

// Lets through the first fraction of each new whole percent, so that a download sends at most about a
// hundred progress messages however small its pieces are.
class ProgressThinner {
public:
    bool take(float fraction);

private:
    std::int32_t last_ = -1;
};

using SendMessage = std::function<void(Message)>;

// The download of `info` into the candidate beside `executable` on a client that `clients` builds for
// `api_url`: the progress as
// `msg::UpdateDownloadProgress` (thinned by whole percent; 1.0 once the file is verified), then exactly one
// `msg::UpdateDownloadFinished` with the candidate's path or the error text. The candidate takes the
// executable's permission bits, or the health check could not start it.
void update_download_task(std::string_view api_url, const UpdateInfo& info, const SendMessage& send,
                          const api::ClientOptions& clients = {}, updater::DownloadOptions options = {},
                          const std::optional<std::filesystem::path>& executable = updater::running_executable());

// The health check of a downloaded candidate (its digest again, then the start with "--healthcheck" under the
// limit): the candidate's path, or the error text.
fx::CheckUpdateCandidate::Output update_health_check_task(const std::filesystem::path& candidate,
                                                          std::string_view md5,
                                                          const updater::HealthCheckOptions& options = {});

}  // namespace qm::app
