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
#include "common/paths.hpp"
#include "main/config.hpp"
#include "main/server_config.hpp"
#include "main/migration.hpp"
#include "main/recent_servers.hpp"
#include "main/session.hpp"
#include "runner/launch_records.hpp"
#include "tray/tray_event.hpp"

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


// ---- the local work: the settings file, the session store, the per-server settings, the avatar cache, the
// user's programs, the game's stop and the self-update's swap. Each job runs off the GUI thread; the writes to
// one store run one at a time, in the order the effects were made (the effect runner's lanes).

// `LauncherConfig::save` of a copy of the settings; the answer says what the save was for.
struct SaveSettings {
    config::LauncherConfig settings;
    msg::SettingsSaveFor why = msg::SettingsSaveFor::Quiet;

    using Output = Result<Unit, config::ConfigError>;
    Message answer(Output output) const {
        if (!output) return msg::SettingsSaved{why, err(output.error().text())};
        return msg::SettingsSaved{why, ok()};
    }
    bool operator==(const SaveSettings&) const = default;
};

// Remembers the sign-in in the session store (the keyring holds the refresh token, which may prompt the
// user). `only_replacing`: only when a session is remembered already (the job reads the store first), as a
// refresh keeps a session up to date that the player asked to be remembered earlier.
struct SaveSession {
    api::AuthResponse signed_in;
    bool only_replacing = false;

    using Output = Result<Unit, session::SessionError>;
    static Message answer(Output output) {
        if (!output) return msg::SessionSaved{err(output.error().cause)};
        return msg::SessionSaved{ok()};
    }
    bool operator==(const SaveSession&) const = default;
};

// Forgets the remembered session: its file and its keyring entry.
struct ClearSession {
    using Output = Result<Unit, session::SessionError>;
    static Message answer(Output output) {
        if (!output) return msg::SessionCleared{err(output.error().cause)};
        return msg::SessionCleared{ok()};
    }
    bool operator==(const ClearSession&) const = default;
};

// Reads the remembered session; the answer names what it is for and carries `attempt` back (the launch
// attempt that asked, or the reconnect's count of the player's own sign-ins).
struct LoadSession {
    msg::SessionFor why = msg::SessionFor::Reconnect;
    std::uint64_t attempt = 0;

    using Output = Result<std::optional<session::StoredSession>, session::SessionError>;
    Message answer(Output output) const {
        if (!output) return msg::SessionLoaded{why, attempt, err(output.error().cause)};
        return msg::SessionLoaded{why, attempt, std::move(output).value()};
    }
    bool operator==(const LoadSession&) const = default;
};

// `ServerConfig::save` of one server's choices under the game folder.
struct SaveServerSettings {
    config::ServerConfig settings;
    std::filesystem::path game_dir;
    std::string slug;

    using Output = Result<Unit, config::IoError>;
    Message answer(Output output) const {
        if (!output) return msg::ServerSettingsSaved{slug, err(output.error().text())};
        return msg::ServerSettingsSaved{slug, ok()};
    }
    bool operator==(const SaveServerSettings&) const = default;
};

// `ServerConfig::load_or_default` of one server; the answer carries what it is for and who asked.
struct LoadServerSettings {
    std::filesystem::path game_dir;
    std::string slug;
    std::optional<std::int32_t> recommended_ram_gb;
    msg::ServerSettingsFor why = msg::ServerSettingsFor::ServerPage;
    std::uint64_t request = 0;

    using Output = config::ServerConfig;
    Message answer(Output output) const { return msg::ServerSettingsLoaded{why, request, slug, std::move(output)}; }
    bool operator==(const LoadServerSettings&) const = default;
};

// Files a new head picture of a player in the avatar cache; a failed write is logged by the cache.
struct SaveAvatar {
    std::string player;
    std::string bytes;
    std::string url;
    std::optional<std::string> etag;

    using Output = Unit;
    static Message answer(Output) { return msg::Noop{}; }
    bool operator==(const SaveAvatar&) const = default;
};

// Hands an address to the browser, without a shell.
struct OpenUrl {
    std::string url;

    using Output = Result<Unit, std::string>;
    Message answer(Output output) const { return msg::OpenFinished{url, std::move(output)}; }
    bool operator==(const OpenUrl&) const = default;
};

// Opens a folder in the file manager: the first of `candidates` that exists, else `fallback`; the folder is
// created first (the job looks and creates, off the GUI thread).
struct OpenFolder {
    std::vector<std::filesystem::path> candidates;
    std::filesystem::path fallback;

    using Output = Result<Unit, std::string>;
    Message answer(Output output) const {
        return msg::OpenFinished{paths::to_utf8(fallback), std::move(output)};
    }
    bool operator==(const OpenFolder&) const = default;
};

// Stops the running game of ours with that process id (nothing when it is no game of ours).
struct StopGame {
    std::uint32_t pid = 0;

    using Output = Unit;
    static Message answer(Output) { return msg::Noop{}; }
    bool operator==(const StopGame&) const = default;
};

// The notification-area icon, shown while a game runs outside debug mode: it sends the player's choices to
// `sender` (the state's channel). Started at once on the GUI thread, which a tray icon lives on; one icon at
// a time (a second show answers that it is shown).
struct ShowTrayIcon {
    tray::TraySender sender;

    using Output = Result<Unit, std::string>;  // the error: why the icon could not be added
    static Message answer(Output output) { return msg::TrayIconShown{std::move(output)}; }
    bool operator==(const ShowTrayIcon&) const = default;
};

// Removes the icon, if one is shown; at once, like its start.
struct HideTrayIcon {
    using Output = Unit;
    static Message answer(Output) { return msg::Noop{}; }
    bool operator==(const HideTrayIcon&) const = default;
};

// The self-update's swap of a verified candidate: a job waits for the writes of the launcher's own files that
// came before it (the settings, the session, the per-server settings, the head pictures), then swaps the
// candidate in and starts it with "--updated"; on success this process ends there, so the only answer is the
// failure's text.
struct InstallUpdate {
    std::filesystem::path candidate;
    std::string md5;

    using Output = std::string;  // the error text
    static Message answer(Output output) { return msg::UpdateInstallFailed{std::move(output)}; }
    bool operator==(const InstallUpdate&) const = default;
};

// The logos drawn for a window's scale factor.
struct LoadLogos {
    float scale_factor = 1;

    using Output = LogoHandles;
    static Message answer(Output output) { return msg::LogosLoaded{std::move(output)}; }
    bool operator==(const LoadLogos&) const = default;
};

using Effect = std::variant<Resume, FetchServers, FetchDashboardNews, CheckForUpdate, QueryLatestWindow, QueryScaleFactor,
                            SignIn, SignOut, CheckPlayerHead, RefreshForLaunch, DownloadUpdate, CheckUpdateCandidate,
                            FetchServerDetail, FetchNewsPage, FetchNewsArticle, FetchMonitoring, LoadContentImages,
                            LaunchPipeline, SaveRecentServers, PickGameFolder, MoveGameFolder, SaveSettings, SaveSession,
                            ClearSession, LoadSession, SaveServerSettings, LoadServerSettings, SaveAvatar, OpenUrl,
                            OpenFolder, StopGame, InstallUpdate, LoadLogos, ShowTrayIcon, HideTrayIcon>;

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
std::ostream& operator<<(std::ostream& os, const SaveSettings& e);
std::ostream& operator<<(std::ostream& os, const SaveSession& e);
std::ostream& operator<<(std::ostream& os, const ClearSession& e);
std::ostream& operator<<(std::ostream& os, const LoadSession& e);
std::ostream& operator<<(std::ostream& os, const SaveServerSettings& e);
std::ostream& operator<<(std::ostream& os, const LoadServerSettings& e);
std::ostream& operator<<(std::ostream& os, const SaveAvatar& e);
std::ostream& operator<<(std::ostream& os, const OpenUrl& e);
std::ostream& operator<<(std::ostream& os, const OpenFolder& e);
std::ostream& operator<<(std::ostream& os, const StopGame& e);
std::ostream& operator<<(std::ostream& os, const InstallUpdate& e);
std::ostream& operator<<(std::ostream& os, const LoadLogos& e);
std::ostream& operator<<(std::ostream& os, const ShowTrayIcon& e);
std::ostream& operator<<(std::ostream& os, const HideTrayIcon& e);
std::ostream& operator<<(std::ostream& os, const Effect& e);

}  // namespace qm::app::fx
