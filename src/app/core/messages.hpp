// The one event type of the application: a variant of one struct per message in `app::msg`, made from the list
// `QM_APP_MESSAGES` below, whose order is the order of the tags (checked at compile time in messages.cpp), so
// that a message's index is its tag.
// Every payload is a plain copyable value: a `ui::Message` keeps the whole `app::Message` in a `std::any`.
// Messages after tag 89 are the launcher's own additions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/account.hpp"
#include "api/catalog.hpp"
#include "api/error.hpp"
#include "api/monitoring.hpp"
#include "api/news.hpp"
#include "app/core/editor_content.hpp"
#include "app/core/values.hpp"
#include "common/result.hpp"
#include "main/migration.hpp"
#include "main/server_config.hpp"
#include "main/session.hpp"
#include "tray/tray_event.hpp"
#include "runner/launch_records.hpp"
#include "ui/handles.hpp"
#include "ui/message.hpp"
#include "ui/viewport.hpp"

namespace qm::app {

namespace msg {

// A message without payload: `struct Name : NoPayload<Name> {};`.
template <class T>
struct NoPayload {
    friend bool operator==(const T&, const T&) { return true; }
};

// ---- window ----
struct Noop : NoPayload<Noop> {};  // the click guards behind modal overlays
struct WindowIdReceived {
    std::optional<WindowId> id;
    bool operator==(const WindowIdReceived&) const = default;
};
struct WindowScaleFactorChanged {
    float factor = 1;
    bool operator==(const WindowScaleFactorChanged&) const = default;
};
struct DragWindow : NoPayload<DragWindow> {};
struct MinimizeWindow : NoPayload<MinimizeWindow> {};
struct CloseWindow : NoPayload<CloseWindow> {};  // the close button and every close request of the window
struct FocusWindow : NoPayload<FocusWindow> {};
struct TrayEvent {
    tray::TrayEvent event = tray::TrayEvent::Open;
    bool operator==(const TrayEvent&) const = default;
};

// ---- links ----
struct OpenRegisterPage : NoPayload<OpenRegisterPage> {};
struct OpenForgotPasswordPage : NoPayload<OpenForgotPasswordPage> {};
struct OpenVkPage : NoPayload<OpenVkPage> {};
struct OpenDiscordPage : NoPayload<OpenDiscordPage> {};
struct OpenTelegramPage : NoPayload<OpenTelegramPage> {};
struct OpenProfilePage : NoPayload<OpenProfilePage> {};

// ---- news ----
struct OpenNews : NoPayload<OpenNews> {};
struct LoadNewsPage {
    std::uint64_t page = 0;
    bool operator==(const LoadNewsPage&) const = default;
};
struct OpenNewsArticle {
    std::string slug;
    bool operator==(const OpenNewsArticle&) const = default;
};
struct NewsPageLoaded {
    std::uint64_t page = 0;
    Result<api::NewsListResponse, api::ApiError> result = err(api::ApiError::connection());
    bool operator==(const NewsPageLoaded&) const = default;
};
struct NewsArticleLoaded {
    std::string slug;
    Result<api::NewsArticleItem, api::ApiError> result = err(api::ApiError::connection());
    bool operator==(const NewsArticleLoaded&) const = default;
};
struct RefreshNews : NoPayload<RefreshNews> {};

// ---- toasts ----
struct AddToast {
    std::string text;
    ToastKind kind = ToastKind::Info;
    bool operator==(const AddToast&) const = default;
};
struct DismissToast {
    std::uint64_t id = 0;
    bool operator==(const DismissToast&) const = default;
};
struct ToastTimerTick : NoPayload<ToastTimerTick> {};

// ---- pages and the catalogue ----
struct TabSelected {
    Tab tab = Tab::Auth;
    bool operator==(const TabSelected&) const = default;
};
struct ServerDetailTabSelected {
    bool mods = false;  // true: the mods sub-tab
    bool operator==(const ServerDetailTabSelected&) const = default;
};
struct ModSearchChanged {
    std::string text;
    bool operator==(const ModSearchChanged&) const = default;
};
struct ModSortSelected {
    ModSort sort = ModSort::NameAsc;
    bool operator==(const ModSortSelected&) const = default;
};
struct ServerSelected {
    std::size_t index = 0;  // a row of Launcher::servers
    bool operator==(const ServerSelected&) const = default;
};
struct OpenServerDetail {
    std::size_t index = 0;
    bool operator==(const OpenServerDetail&) const = default;
};
struct ServerDetailLoaded {
    Result<api::CatalogServerDetail, api::ApiError> result = err(api::ApiError::connection());
    std::uint64_t request = 0;  // the OpenServerDetail it answers: only the latest one's answer is kept
    bool operator==(const ServerDetailLoaded&) const = default;
};
struct OptionalModToggled {
    std::string mod_id;
    bool enabled = false;
    bool operator==(const OptionalModToggled&) const = default;
};

// ---- sign-in ----
struct TabKeyPressed {
    bool shift = false;
    bool operator==(const TabKeyPressed&) const = default;
};
struct LoginUsernameChanged {
    std::string text;
    bool operator==(const LoginUsernameChanged&) const = default;
};
struct LoginPasswordChanged {
    std::string text;
    bool operator==(const LoginPasswordChanged&) const = default;
};
struct FocusLoginUsername : NoPayload<FocusLoginUsername> {};
struct FocusLoginPassword : NoPayload<FocusLoginPassword> {};
struct TogglePasswordVisibility : NoPayload<TogglePasswordVisibility> {};
struct ToggleRememberMe {
    bool on = false;
    bool operator==(const ToggleRememberMe&) const = default;
};
struct SubmitLogin : NoPayload<SubmitLogin> {};
// Who asked: the player's own sign-in, or the restore of a remembered session.
enum class AuthOrigin : std::uint8_t { SignIn, Restore };
struct AuthFinished {
    Result<api::AuthResponse, api::ApiError> result = err(api::ApiError::connection());
    AuthOrigin origin = AuthOrigin::SignIn;
    std::uint64_t sign_ins_before = 0;  // a restore's: the player's own sign-ins submitted when it started
    // What the avatar cache holds for the signed-in player (its picture, and the entity tag the head check
    // sends), read by the job with the answer so that the GUI thread reads no file.
    std::optional<ui::ImageHandle> cached_avatar;
    std::optional<std::string> cached_avatar_etag;
    bool operator==(const AuthFinished&) const = default;
};
struct Logout : NoPayload<Logout> {};
struct LogoutFinished {
    Result<Unit, api::ApiError> result = ok();
    bool operator==(const LogoutFinished&) const = default;
};

// ---- settings and the game folder ----
struct GameDirectoryChanged {
    std::string text;
    bool operator==(const GameDirectoryChanged&) const = default;
};
struct PickGameDirectory : NoPayload<PickGameDirectory> {};
struct GameDirectoryPicked {
    std::optional<std::filesystem::path> folder;  // none: the picker was closed
    bool operator==(const GameDirectoryPicked&) const = default;
};
struct OpenClientsDirectory : NoPayload<OpenClientsDirectory> {};
struct OpenGameDirectory : NoPayload<OpenGameDirectory> {};
struct MigrationEvent {
    migration::MigrationEvent event;
    bool operator==(const MigrationEvent&) const = default;
};
struct MemoryChanged {
    std::uint16_t mb = 0;
    bool operator==(const MemoryChanged&) const = default;
};
struct SaveSettings : NoPayload<SaveSettings> {};
struct ResetSettings : NoPayload<ResetSettings> {};
struct DebugModeToggled {
    bool on = false;
    bool operator==(const DebugModeToggled&) const = default;
};

// ---- debug console ----
struct OpenDebugConsole : NoPayload<OpenDebugConsole> {};
struct CloseDebugConsole : NoPayload<CloseDebugConsole> {};
struct CopyDebugLog : NoPayload<CopyDebugLog> {};
struct OpenLogsDirectory : NoPayload<OpenLogsDirectory> {};
struct ClearDebugLog : NoPayload<ClearDebugLog> {};
struct ToggleDebugLogAutoScroll : NoPayload<ToggleDebugLogAutoScroll> {};
struct ScrollDebugLogToBottom : NoPayload<ScrollDebugLogToBottom> {};
struct DebugLogAction {
    EditorAction action;
    bool operator==(const DebugLogAction&) const = default;
};
struct DebugLogTimerTick : NoPayload<DebugLogTimerTick> {};
struct DebugLogScrolled {
    ui::Viewport viewport;
    bool operator==(const DebugLogScrolled& o) const {
        return viewport.bounds == o.viewport.bounds && viewport.content == o.viewport.content &&
               viewport.offset == o.viewport.offset && viewport.relative == o.viewport.relative;
    }
};

// ---- back-end answers ----
struct ServersLoaded {
    Result<std::vector<api::CatalogServerItem>, api::ApiError> result = err(api::ApiError::connection());
    bool operator==(const ServersLoaded&) const = default;
};
struct RecentServersSaved {
    Result<Unit, std::string> result = ok();
    bool operator==(const RecentServersSaved&) const = default;
};
struct NewsLoaded {
    Result<api::NewsListResponse, api::ApiError> result = err(api::ApiError::connection());
    bool operator==(const NewsLoaded&) const = default;
};
struct ContentImageLoaded {
    std::string key;  // the picture's address as the record gave it
    // The picture, decoded off the GUI thread; bytes that do not decode arrive as a failed download.
    Result<ui::ImageHandle, api::ApiError> result = err(api::ApiError::connection());
    bool operator==(const ContentImageLoaded&) const = default;
};

// ---- launch and game ----
struct Play : NoPayload<Play> {};
struct PlayServer {
    std::size_t index = 0;
    bool operator==(const PlayServer&) const = default;
};
struct LaunchAuthRefreshed {
    Result<api::AuthResponse, api::ApiError> result = err(api::ApiError::connection());
    std::uint64_t attempt = 0;  // the launch attempt the refresh was started for
    std::uint64_t session = 0;  // the session it was started for (`Launcher::session_number` then)
    bool operator==(const LaunchAuthRefreshed&) const = default;
};
struct LaunchPipelineEvent {
    runner::LaunchEvent event;
    std::uint64_t attempt = 0;  // the launch attempt whose pipeline sent it
    bool operator==(const LaunchPipelineEvent&) const = default;
};
struct CancelLaunch : NoPayload<CancelLaunch> {};
struct StopGame : NoPayload<StopGame> {};

// ---- crash report ----
struct CloseCrashReport : NoPayload<CloseCrashReport> {};
struct CrashLogAction {
    EditorAction action;
    bool operator==(const CrashLogAction&) const = default;
};
struct CopyCrashReport : NoPayload<CopyCrashReport> {};
struct ScrollCrashLogToBottom : NoPayload<ScrollCrashLogToBottom> {};

// ---- self-update ----
struct UpdateCheckFinished {
    Result<std::optional<UpdateInfo>, std::string> result = std::optional<UpdateInfo>();  // none: up to date
    bool operator==(const UpdateCheckFinished&) const = default;
};
struct StartUpdate : NoPayload<StartUpdate> {};
struct UpdateDownloadProgress {
    float fraction = 0;
    bool operator==(const UpdateDownloadProgress&) const = default;
};
struct UpdateDownloadFinished {
    Result<std::filesystem::path, std::string> result = std::filesystem::path();
    bool operator==(const UpdateDownloadFinished&) const = default;
};
struct DismissUpdate : NoPayload<DismissUpdate> {};

// ---- reconnect, overlays, timers ----
struct ReconnectNow : NoPayload<ReconnectNow> {};
struct ReconnectTimerTick : NoPayload<ReconnectTimerTick> {};
struct PlayerHeadCheckFinished {
    std::string player;  // the profile name the check was started for
    Result<AvatarCheckResult, api::ApiError> result = err(api::ApiError::connection());
    bool operator==(const PlayerHeadCheckFinished&) const = default;
};
struct CloseWelcomeOverlay : NoPayload<CloseWelcomeOverlay> {};
struct CloseUpdatedNotice : NoPayload<CloseUpdatedNotice> {};
struct OverlayTimerTick : NoPayload<OverlayTimerTick> {};
struct GameTimerTick {
    Instant at;  // the tick's own instant
    bool operator==(const GameTimerTick&) const = default;
};
struct MonitoringTimerTick : NoPayload<MonitoringTimerTick> {};
struct MonitoringLoaded {
    Result<api::MonitoringSummary, api::ApiError> result = err(api::ApiError::connection());
    bool operator==(const MonitoringLoaded&) const = default;
};

// ---- the launcher's own additions ----
// A termination signal: ends the launcher as the tray's exit does (the game stopped, the icon dropped, the
// loop ended), whatever the window's close request would do.
struct TerminationRequested : NoPayload<TerminationRequested> {};
// The health check of a downloaded update, run off the GUI thread: the candidate's path, or the error text.
struct UpdateHealthCheckFinished {
    Result<std::filesystem::path, std::string> result = std::filesystem::path();
    bool operator==(const UpdateHealthCheckFinished&) const = default;
};

// The event stream of a launch attempt's pipeline has ended: nothing more comes from that attempt.
struct LaunchStreamEnded {
    std::uint64_t attempt = 0;
    bool operator==(const LaunchStreamEnded&) const = default;
};


// ---- the files, the keyring and the programs around the launcher (answers of the local work) ----
// What a save of the settings file was for: the arm shows a notice only for the two that had one.
enum class SettingsSaveFor : std::uint8_t { Quiet, SettingsPage, FolderMove };
struct SettingsSaved {
    SettingsSaveFor why = SettingsSaveFor::Quiet;
    Result<Unit, std::string> result = ok();  // the error as the player reads it
    bool operator==(const SettingsSaved&) const = default;
};
// The session store's answers; an error is its cause for the log (never a secret).
struct SessionSaved {
    Result<Unit, std::string> result = ok();
    bool operator==(const SessionSaved&) const = default;
};
struct SessionCleared {
    Result<Unit, std::string> result = ok();
    bool operator==(const SessionCleared&) const = default;
};
// What a read of the remembered session is for: the reconnect's restore, or the refresh before a launch.
enum class SessionFor : std::uint8_t { Reconnect, Launch };
struct SessionLoaded {
    SessionFor why = SessionFor::Reconnect;
    // Launch: the launch attempt that asked; Reconnect: the player's own sign-ins submitted when it began.
    std::uint64_t attempt = 0;
    Result<std::optional<session::StoredSession>, std::string> result = std::optional<session::StoredSession>();
    bool operator==(const SessionLoaded&) const = default;
};
struct ServerSettingsSaved {
    std::string slug;
    Result<Unit, std::string> result = ok();
    bool operator==(const ServerSettingsSaved&) const = default;
};
// What a read of one server's settings is for: the server page's choices, or the launch's optional mods.
enum class ServerSettingsFor : std::uint8_t { ServerPage, Launch };
struct ServerSettingsLoaded {
    ServerSettingsFor why = ServerSettingsFor::ServerPage;
    std::uint64_t request = 0;  // ServerPage: the OpenServerDetail that asked; Launch: the launch attempt
    std::string slug;
    config::ServerConfig settings;
    bool operator==(const ServerSettingsLoaded&) const = default;
};
// A link or a folder handed to the user's programs; the error as text.
struct OpenFinished {
    std::string target;
    Result<Unit, std::string> result = ok();
    bool operator==(const OpenFinished&) const = default;
};
// The self-update's swap returned: it failed with this text (on success the process has ended).
struct UpdateInstallFailed {
    std::string error;
    bool operator==(const UpdateInstallFailed&) const = default;
};
// The logos drawn for a window's scale factor.
struct LogosLoaded {
    LogoHandles logos;
    bool operator==(const LogosLoaded&) const = default;
};
// The tray icon's start: shown, or why not.
struct TrayIconShown {
    Result<Unit, std::string> result = ok();
    bool operator==(const TrayIconShown&) const = default;
};

}  // namespace msg

// Every message in tag order, one line each: `X(tag, Name)`. The variant, its tag checks, the names the
// printer shows (messages.cpp) and the arms' declarations (arms.hpp) are made from this list, so that adding a
// message is one line here and one arm. A new message takes the next tag, at the end: the numbers are what the
// logs and the tests show.
#define QM_APP_MESSAGES(X) \
    X(0, Noop) \
    X(1, WindowIdReceived) \
    X(2, WindowScaleFactorChanged) \
    X(3, DragWindow) \
    X(4, MinimizeWindow) \
    X(5, CloseWindow) \
    X(6, FocusWindow) \
    X(7, TrayEvent) \
    X(8, OpenRegisterPage) \
    X(9, OpenForgotPasswordPage) \
    X(10, OpenVkPage) \
    X(11, OpenDiscordPage) \
    X(12, OpenTelegramPage) \
    X(13, OpenProfilePage) \
    X(14, OpenNews) \
    X(15, LoadNewsPage) \
    X(16, OpenNewsArticle) \
    X(17, NewsPageLoaded) \
    X(18, NewsArticleLoaded) \
    X(19, RefreshNews) \
    X(20, AddToast) \
    X(21, DismissToast) \
    X(22, ToastTimerTick) \
    X(23, TabSelected) \
    X(24, ServerDetailTabSelected) \
    X(25, ModSearchChanged) \
    X(26, ModSortSelected) \
    X(27, ServerSelected) \
    X(28, OpenServerDetail) \
    X(29, ServerDetailLoaded) \
    X(30, OptionalModToggled) \
    X(31, TabKeyPressed) \
    X(32, LoginUsernameChanged) \
    X(33, LoginPasswordChanged) \
    X(34, FocusLoginUsername) \
    X(35, FocusLoginPassword) \
    X(36, TogglePasswordVisibility) \
    X(37, ToggleRememberMe) \
    X(38, SubmitLogin) \
    X(39, AuthFinished) \
    X(40, Logout) \
    X(41, LogoutFinished) \
    X(42, GameDirectoryChanged) \
    X(43, PickGameDirectory) \
    X(44, GameDirectoryPicked) \
    X(45, OpenClientsDirectory) \
    X(46, OpenGameDirectory) \
    X(47, MigrationEvent) \
    X(48, MemoryChanged) \
    X(49, SaveSettings) \
    X(50, ResetSettings) \
    X(51, DebugModeToggled) \
    X(52, OpenDebugConsole) \
    X(53, CloseDebugConsole) \
    X(54, CopyDebugLog) \
    X(55, OpenLogsDirectory) \
    X(56, ClearDebugLog) \
    X(57, ToggleDebugLogAutoScroll) \
    X(58, ScrollDebugLogToBottom) \
    X(59, DebugLogAction) \
    X(60, DebugLogTimerTick) \
    X(61, DebugLogScrolled) \
    X(62, ServersLoaded) \
    X(63, RecentServersSaved) \
    X(64, NewsLoaded) \
    X(65, ContentImageLoaded) \
    X(66, Play) \
    X(67, PlayServer) \
    X(68, LaunchAuthRefreshed) \
    X(69, LaunchPipelineEvent) \
    X(70, CancelLaunch) \
    X(71, StopGame) \
    X(72, CloseCrashReport) \
    X(73, CrashLogAction) \
    X(74, CopyCrashReport) \
    X(75, ScrollCrashLogToBottom) \
    X(76, UpdateCheckFinished) \
    X(77, StartUpdate) \
    X(78, UpdateDownloadProgress) \
    X(79, UpdateDownloadFinished) \
    X(80, DismissUpdate) \
    X(81, ReconnectNow) \
    X(82, ReconnectTimerTick) \
    X(83, PlayerHeadCheckFinished) \
    X(84, CloseWelcomeOverlay) \
    X(85, CloseUpdatedNotice) \
    X(86, OverlayTimerTick) \
    X(87, GameTimerTick) \
    X(88, MonitoringTimerTick) \
    X(89, MonitoringLoaded) \
    X(90, TerminationRequested) \
    X(91, UpdateHealthCheckFinished) \
    X(92, LaunchStreamEnded) \
    X(93, SettingsSaved) \
    X(94, SessionSaved) \
    X(95, SessionCleared) \
    X(96, SessionLoaded) \
    X(97, ServerSettingsSaved) \
    X(98, ServerSettingsLoaded) \
    X(99, OpenFinished) \
    X(100, UpdateInstallFailed) \
    X(101, LogosLoaded) \
    X(102, TrayIconShown)

namespace detail {
template <class... Ts>
struct TypeList {};
template <class List>
struct VariantOf;
template <class... Ts>
struct VariantOf<TypeList<void, Ts...>> {  // the `void` takes the list's leading comma
    using type = std::variant<Ts...>;
};
#define QM_APP_MESSAGE_TYPE(tag, name) , msg::name
using MessageVariant = VariantOf<TypeList<void QM_APP_MESSAGES(QM_APP_MESSAGE_TYPE)>>::type;
#undef QM_APP_MESSAGE_TYPE
}  // namespace detail

using Message = detail::MessageVariant;

namespace detail {
template <class T, class V>
struct TagOf;
template <class T, class... Ts>
struct TagOf<T, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<T, Ts>...};
        std::size_t found = sizeof...(Ts);
        for (std::size_t i = 0; i < sizeof...(Ts); ++i)
            if (same[i]) found = found == sizeof...(Ts) ? i : sizeof...(Ts) + 1;
        return found;
    }();
};
}  // namespace detail

// The tag of a message type: its index in `Message`.
template <class T>
inline constexpr std::size_t tag_of = detail::TagOf<T, Message>::value;

// The message's name as the list spells it ("SubmitLogin"), for logs and test failures.
std::string_view message_name(const Message& message);
namespace msg {
// In the messages' namespace, where argument-dependent lookup finds it for the variant (test failures print it).
std::ostream& operator<<(std::ostream& os, const Message& message);
}  // namespace msg

// The message the GUI layer's loop carries: the whole `app::Message`.
inline ui::Message to_ui(Message message) { return ui::Message(std::move(message)); }

}  // namespace qm::app
