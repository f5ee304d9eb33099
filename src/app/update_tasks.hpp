// The self-update's work off the GUI thread that the effect runner calls. Blocking; each runs on the pool for
// blocking work.
#pragma once

#include <string>
#include <string_view>

#include "api/storage.hpp"
#include "app/effects.hpp"
#include "updater/check.hpp"

namespace qm::app {

// The address of this system's build among the back end's launcher downloads, trimmed. The Linux build never
// takes the Windows address: that program would be downloaded and, where a handler for Windows programs is
// installed, even run.
std::string launcher_download_url(const api::LauncherDownloads& downloads);

// The update check for the back end at `api_url`: its launcher downloads, then the check of this system's
// address against the running executable. An empty address is no update, and nothing more is asked.
fx::CheckForUpdate::Output update_check_task(std::string_view api_url,
                                             const updater::CheckOptions& options = {});

}  // namespace qm::app
