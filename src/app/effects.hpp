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
#include "main/migration.hpp"
#include "main/recent_servers.hpp"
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

// ---- the game folder and the recently played servers ----

// The folder dialog: the folder the player chose, or none when the dialog was closed.
struct PickGameFolder {
    using Output = std::optional<std::filesystem::path>;
    static Message answer(Output output) { return msg::GameDirectoryPicked{std::move(output)}; }
    bool operator==(const PickGameFolder&) const = default;
};

// The move of the game's files from `from` to `to` (`data_dir`: the launcher's data folder); every event of
// the move answers as one message, the last one `Finished`.
struct MoveGameFolder {
    std::filesystem::path from;
    std::filesystem::path to;
    std::filesystem::path data_dir;

    using Output = migration::MigrationEvent;
    static Message answer(Output output) { return msg::MigrationEvent{std::move(output)}; }
    bool operator==(const MoveGameFolder&) const = default;
};

// The recently played servers written from this copy of the list.
struct SaveRecentServers {
    recent_servers::RecentServers list;

    using Output = Result<Unit, std::string>;
    static Message answer(Output output) { return msg::RecentServersSaved{std::move(output)}; }
    bool operator==(const SaveRecentServers&) const = default;
};

using Effect = std::variant<Resume, FetchServers, FetchDashboardNews, CheckForUpdate, QueryLatestWindow, QueryScaleFactor,
                            PickGameFolder, MoveGameFolder, SaveRecentServers>;

std::ostream& operator<<(std::ostream& os, const Resume& e);
std::ostream& operator<<(std::ostream& os, const FetchServers& e);
std::ostream& operator<<(std::ostream& os, const FetchDashboardNews& e);
std::ostream& operator<<(std::ostream& os, const CheckForUpdate& e);
std::ostream& operator<<(std::ostream& os, const QueryLatestWindow& e);
std::ostream& operator<<(std::ostream& os, const QueryScaleFactor& e);
std::ostream& operator<<(std::ostream& os, const PickGameFolder& e);
std::ostream& operator<<(std::ostream& os, const MoveGameFolder& e);
std::ostream& operator<<(std::ostream& os, const SaveRecentServers& e);
std::ostream& operator<<(std::ostream& os, const Effect& e);

}  // namespace qm::app::fx
