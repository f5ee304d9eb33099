// The work `Launcher::update` asks for besides the GUI layer's own steps: each effect is a record holding
// exactly the inputs its job takes (copied out of the state when it was made), its `Output`, and the one
// mapping from that output to the message that answers it. The effect runner (app/effect_runner.hpp) does the
// work; tests compare the records and feed an output back through `answer`, with no thread and no network.
// The printers hide passwords and tokens.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/messages.hpp"
#include "main/config.hpp"
#include "main/recent_servers.hpp"
#include "main/session.hpp"
#include "runner/launch_records.hpp"

namespace qm::app::fx {

// The dashboard news: the first three articles.
inline constexpr std::uint32_t kDashboardNewsLimit = 3;

// The start-up restore of a remembered session: a token refresh with the stored refresh token and the session's
// own client token, on a client for the settings' normalised API address.
struct Resume {
    config::LauncherConfig settings;
    session::StoredSession session;

    using Output = Result<api::AuthResponse, api::ApiError>;
    static Message answer(Output output) { return msg::AuthFinished{std::move(output)}; }
    bool operator==(const Resume&) const = default;
};

// The server catalogue, with the player's bearer token when one is given.
struct FetchServers {
    std::string base_url;
    std::optional<std::string> access_token;

    using Output = Result<std::vector<api::CatalogServerItem>, api::ApiError>;
    static Message answer(Output output) { return msg::ServersLoaded{std::move(output)}; }
    bool operator==(const FetchServers&) const = default;
};

// The dashboard news (limit kDashboardNewsLimit, offset 0).
struct FetchDashboardNews {
    std::string base_url;

    using Output = Result<api::NewsListResponse, api::ApiError>;
    static Message answer(Output output) { return msg::NewsLoaded{std::move(output)}; }
    bool operator==(const FetchDashboardNews&) const = default;
};

// The launcher's update check: no newer version, a found update, or an error text.
struct CheckForUpdate {
    std::string base_url;

    using Output = Result<std::optional<UpdateInfo>, std::string>;
    static Message answer(Output output) { return msg::UpdateCheckFinished{std::move(output)}; }
    bool operator==(const CheckForUpdate&) const = default;
};

// The toolkit's latest opened window.
struct QueryLatestWindow {
    using Output = std::optional<WindowId>;
    static Message answer(Output output) { return msg::WindowIdReceived{output}; }
    bool operator==(const QueryLatestWindow&) const = default;
};

// The scale factor of a window.
struct QueryScaleFactor {
    WindowId window = 0;

    using Output = float;
    static Message answer(Output output) { return msg::WindowScaleFactorChanged{output}; }
    bool operator==(const QueryScaleFactor&) const = default;
};

// ---- launch ----
// The token refresh before a launch: the chosen refresh token with the settings' client token, answered for
// the launch attempt that asked for it.
struct RefreshForLaunch {
    std::string base_url;
    std::string refresh_token;
    std::string client_token;
    std::uint64_t attempt = 0;

    using Output = Result<api::AuthResponse, api::ApiError>;
    Message answer(Output output) const { return msg::LaunchAuthRefreshed{std::move(output), attempt}; }
    bool operator==(const RefreshForLaunch&) const = default;
};

// One launch through `runner::start_launch_pipeline`: every event answers as its own message, in order, for
// as long as the game runs, and the end of the stream is reported. Setting `cancel` is the only way in.
struct LaunchPipeline {
    runner::LaunchParams params;
    runner::CancelFlag cancel;
    std::uint64_t attempt = 0;

    using Output = runner::LaunchEvent;  // one per event
    Message answer(Output event) const { return msg::LaunchPipelineEvent{std::move(event), attempt}; }
    Message ended() const { return msg::LaunchStreamEnded{attempt}; }
    bool operator==(const LaunchPipeline&) const = default;
};

// `RecentServers::save` of a copy of the list, on the pool for blocking work; the error as text.
struct SaveRecentServers {
    recent_servers::RecentServers servers;

    using Output = Result<Unit, std::string>;
    static Message answer(Output output) { return msg::RecentServersSaved{std::move(output)}; }
    bool operator==(const SaveRecentServers&) const = default;
};

using Effect = std::variant<Resume, FetchServers, FetchDashboardNews, CheckForUpdate, QueryLatestWindow, QueryScaleFactor,
                            RefreshForLaunch, LaunchPipeline, SaveRecentServers>;

std::ostream& operator<<(std::ostream& os, const Resume& e);
std::ostream& operator<<(std::ostream& os, const FetchServers& e);
std::ostream& operator<<(std::ostream& os, const FetchDashboardNews& e);
std::ostream& operator<<(std::ostream& os, const CheckForUpdate& e);
std::ostream& operator<<(std::ostream& os, const QueryLatestWindow& e);
std::ostream& operator<<(std::ostream& os, const QueryScaleFactor& e);
std::ostream& operator<<(std::ostream& os, const RefreshForLaunch& e);
std::ostream& operator<<(std::ostream& os, const LaunchPipeline& e);
std::ostream& operator<<(std::ostream& os, const SaveRecentServers& e);
std::ostream& operator<<(std::ostream& os, const Effect& e);

}  // namespace qm::app::fx
