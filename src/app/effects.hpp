// The work `Launcher::update` asks for besides the GUI layer's own steps: each effect is a record holding
// exactly the inputs its job takes (copied out of the state when it was made), its `Output`, and the one
// mapping from that output to the message that answers it. The effect runner (app/effect_runner.hpp) does the
// work; tests compare the records and feed an output back through `answer`, with no thread and no network.
// The printers hide passwords and tokens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/messages.hpp"
#include "main/config.hpp"
#include "main/session.hpp"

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

// The download of a found update into the candidate beside the executable, on a client for the normalised API
// address; its progress arrives on the way as `msg::UpdateDownloadProgress`.
struct DownloadUpdate {
    std::string base_url;
    UpdateInfo info;

    using Output = Result<std::filesystem::path, std::string>;  // the candidate, or the error text
    static Message answer(Output output) { return msg::UpdateDownloadFinished{std::move(output)}; }
    bool operator==(const DownloadUpdate&) const = default;
};

// The health check of a downloaded candidate: its digest once more, then the candidate started with
// "--healthcheck" under a time limit, off the GUI thread.
struct CheckUpdateCandidate {
    std::filesystem::path candidate;
    std::string md5;

    using Output = Result<std::filesystem::path, std::string>;  // the candidate, or the error text
    static Message answer(Output output) { return msg::UpdateHealthCheckFinished{std::move(output)}; }
    bool operator==(const CheckUpdateCandidate&) const = default;
};

using Effect = std::variant<Resume, FetchServers, FetchDashboardNews, CheckForUpdate, QueryLatestWindow, QueryScaleFactor,
                            DownloadUpdate, CheckUpdateCandidate>;

std::ostream& operator<<(std::ostream& os, const Resume& e);
std::ostream& operator<<(std::ostream& os, const FetchServers& e);
std::ostream& operator<<(std::ostream& os, const FetchDashboardNews& e);
std::ostream& operator<<(std::ostream& os, const CheckForUpdate& e);
std::ostream& operator<<(std::ostream& os, const QueryLatestWindow& e);
std::ostream& operator<<(std::ostream& os, const QueryScaleFactor& e);
std::ostream& operator<<(std::ostream& os, const DownloadUpdate& e);
std::ostream& operator<<(std::ostream& os, const CheckUpdateCandidate& e);
std::ostream& operator<<(std::ostream& os, const Effect& e);

}  // namespace qm::app::fx
