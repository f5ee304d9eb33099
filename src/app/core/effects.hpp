// The work `Launcher::update` asks for besides the GUI layer's own steps: each effect is a record holding
// exactly the inputs its job takes (copied out of the state when it was made), its `Output`, and the one
// mapping from that output to the message that answers it (`effect.answer(output)`; the effects whose answer
// carries some of their inputs map it as members). The effect runner (app/runtime/effect_runner.hpp) does the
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

#include "app/core/messages.hpp"
#include "main/config.hpp"
#include "main/migration.hpp"
#include "main/recent_servers.hpp"
#include "main/session.hpp"
#include "runner/launch_records.hpp"

namespace qm::app::fx {

// The dashboard news: the first three articles.
inline constexpr std::uint32_t kDashboardNewsLimit = 3;

// The restore of a remembered session: a token refresh with the stored refresh token and the session's own
// client token, on a client for the settings' normalised API address. Its answer says that it is a restore's
// and how many sign-ins of the player's own had been submitted when it started (`Launcher::sign_ins_submitted`),
// so that a later sign-in of the player's wins over it.
struct Resume {
    config::LauncherConfig settings;
    session::StoredSession session;
    std::uint64_t sign_ins_before = 0;

    using Output = Result<api::AuthResponse, api::ApiError>;
    Message answer(Output output) const {
        return msg::AuthFinished{std::move(output), msg::AuthOrigin::Restore, sign_ins_before};
    }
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

// The player's sign-in: the user name (already trimmed), the password as typed and the settings' client token.
struct SignIn {
    std::string base_url;
    std::string username;
    std::string password;
    std::string client_token;

    using Output = Result<api::AuthResponse, api::ApiError>;
    static Message answer(Output output) { return msg::AuthFinished{std::move(output), msg::AuthOrigin::SignIn}; }
    bool operator==(const SignIn&) const = default;
};

// Tells the back end that the player signed out; the local sign-out has already happened.
struct SignOut {
    std::string base_url;
    std::string refresh_token;

    using Output = Result<Unit, api::ApiError>;
    static Message answer(Output output) { return msg::LogoutFinished{std::move(output)}; }
    bool operator==(const SignOut&) const = default;
};

// The player's head picture, downloaded again only when it changed (the cached entity tag goes along) and decoded
// in the job; bytes that do not decode answer as a failed download. The answer names the player it was for.
struct CheckPlayerHead {
    std::string base_url;
    std::string player;
    std::string head_url;  // as the profile gave it
    std::optional<std::string> etag;

    using Output = Result<AvatarCheckResult, api::ApiError>;
    Message answer(Output output) const { return msg::PlayerHeadCheckFinished{player, std::move(output)}; }
    bool operator==(const CheckPlayerHead&) const = default;
};

// The token refresh before a launch, with the settings' client token; the answer carries the launch attempt and
// the session it was started for back.
struct RefreshForLaunch {
    std::string base_url;
    std::string refresh_token;
    std::string client_token;
    std::uint64_t attempt = 0;
    std::uint64_t session = 0;

    using Output = Result<api::AuthResponse, api::ApiError>;
    Message answer(Output output) const { return msg::LaunchAuthRefreshed{std::move(output), attempt, session}; }
    bool operator==(const RefreshForLaunch&) const = default;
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

// ---- the catalogue, news, monitoring and pictures ----

// The articles of one page of the news list.
inline constexpr std::uint32_t kNewsPageSize = 6;
// The most content pictures one call downloads at once.
inline constexpr std::size_t kPictureDownloadsAtOnce = 4;

// One server's page, with the player's bearer token when one is given. `request` names the OpenServerDetail
// that asked for it, so that a late answer for a page left since changes nothing.
struct FetchServerDetail {
    std::string base_url;
    std::string slug;
    std::optional<std::string> access_token;
    std::uint64_t request = 0;

    using Output = Result<api::CatalogServerDetail, api::ApiError>;
    Message answer(Output output) const { return msg::ServerDetailLoaded{std::move(output), request}; }
    bool operator==(const FetchServerDetail&) const = default;
};

// One page of the news list: kNewsPageSize articles from page × kNewsPageSize (saturating).
struct FetchNewsPage {
    std::string base_url;
    std::uint64_t page = 0;

    using Output = Result<api::NewsListResponse, api::ApiError>;
    Message answer(Output output) const { return msg::NewsPageLoaded{page, std::move(output)}; }
    bool operator==(const FetchNewsPage&) const = default;
};

// One article; the answer carries the slug it was asked for.
struct FetchNewsArticle {
    std::string base_url;
    std::string slug;

    using Output = Result<api::NewsArticleItem, api::ApiError>;
    Message answer(Output output) const { return msg::NewsArticleLoaded{slug, std::move(output)}; }
    bool operator==(const FetchNewsArticle&) const = default;
};

// The live figures of every server.
struct FetchMonitoring {
    std::string base_url;

    using Output = Result<api::MonitoringSummary, api::ApiError>;
    Message answer(Output output) const { return msg::MonitoringLoaded{std::move(output)}; }
    bool operator==(const FetchMonitoring&) const = default;
};

// The content pictures of these addresses (each new to the state and listed once), at most
// kPictureDownloadsAtOnce at a time on one shared client: one answer per address, in the order the downloads
// end, each carrying the decoded picture. Built-in pictures are served without a request; when no client can
// be built nothing answers at all. `Output` is one of those answers.
struct LoadContentImages {
    std::string base_url;
    std::vector<std::string> addresses;

    using Output = msg::ContentImageLoaded;
    Message answer(Output output) const { return output; }
    bool operator==(const LoadContentImages&) const = default;
};

// ---- launch ----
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

// `RecentServers::save` of a copy of the list, on the pool for blocking work; the error as text.
struct SaveRecentServers {
    recent_servers::RecentServers servers;

    using Output = Result<Unit, std::string>;
    static Message answer(Output output) { return msg::RecentServersSaved{std::move(output)}; }
    bool operator==(const SaveRecentServers&) const = default;
};

using Effect = std::variant<Resume, FetchServers, FetchDashboardNews, CheckForUpdate, QueryLatestWindow, QueryScaleFactor,
                            SignIn, SignOut, CheckPlayerHead, RefreshForLaunch, DownloadUpdate, CheckUpdateCandidate,
                            FetchServerDetail, FetchNewsPage, FetchNewsArticle, FetchMonitoring, LoadContentImages,
                            LaunchPipeline, SaveRecentServers, PickGameFolder, MoveGameFolder>;

std::ostream& operator<<(std::ostream& os, const Resume& e);
std::ostream& operator<<(std::ostream& os, const FetchServers& e);
std::ostream& operator<<(std::ostream& os, const FetchDashboardNews& e);
std::ostream& operator<<(std::ostream& os, const CheckForUpdate& e);
std::ostream& operator<<(std::ostream& os, const QueryLatestWindow& e);
std::ostream& operator<<(std::ostream& os, const QueryScaleFactor& e);
std::ostream& operator<<(std::ostream& os, const SignIn& e);
std::ostream& operator<<(std::ostream& os, const SignOut& e);
std::ostream& operator<<(std::ostream& os, const CheckPlayerHead& e);
std::ostream& operator<<(std::ostream& os, const RefreshForLaunch& e);
std::ostream& operator<<(std::ostream& os, const DownloadUpdate& e);
std::ostream& operator<<(std::ostream& os, const CheckUpdateCandidate& e);
std::ostream& operator<<(std::ostream& os, const FetchServerDetail& e);
std::ostream& operator<<(std::ostream& os, const FetchNewsPage& e);
std::ostream& operator<<(std::ostream& os, const FetchNewsArticle& e);
std::ostream& operator<<(std::ostream& os, const FetchMonitoring& e);
std::ostream& operator<<(std::ostream& os, const LoadContentImages& e);
std::ostream& operator<<(std::ostream& os, const LaunchPipeline& e);
std::ostream& operator<<(std::ostream& os, const PickGameFolder& e);
std::ostream& operator<<(std::ostream& os, const MoveGameFolder& e);
std::ostream& operator<<(std::ostream& os, const SaveRecentServers& e);
std::ostream& operator<<(std::ostream& os, const Effect& e);

}  // namespace qm::app::fx
