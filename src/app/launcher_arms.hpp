// The arms of `Launcher::update`: one per message, each checking its guards, changing the state and returning
// exactly one task. Private to the core's sources; the arms of one concern live in one file (launcher_*.cpp).
#pragma once

#include "app/launcher.hpp"

namespace qm::app {

// Overload resolution on the message's type picks the arm. Messages arrive as non-const
// references, so an arm may move their contents out. Being nested in `Launcher`, the arms can also
// reach its private members.
struct Launcher::Arms {
    // Both members are references: an `Arms` object must not outlive the launcher or the ports it
    // works on.
    Launcher& s;
    ports::Ports& ports;

    // Hands the address to the browser; a failure to open it is dropped.
    Task open_link(std::string_view url);

    Task operator()(msg::Noop& m);
    // Answers `fx::QueryLatestWindow`; the id is optional and may be absent.
    Task operator()(msg::WindowIdReceived& m);
    Task operator()(msg::WindowScaleFactorChanged& m);
    // Sent by a press on the title strip.
    Task operator()(msg::DragWindow& m);
    Task operator()(msg::MinimizeWindow& m);
    Task operator()(msg::CloseWindow& m);
    Task operator()(msg::FocusWindow& m);
    // Also carries outside requests other than `Close`, which arrive as `Open`.
    Task operator()(msg::TrayEvent& m);
    Task operator()(msg::OpenRegisterPage& m);
    Task operator()(msg::OpenForgotPasswordPage& m);
    Task operator()(msg::OpenVkPage& m);
    Task operator()(msg::OpenDiscordPage& m);
    Task operator()(msg::OpenTelegramPage& m);
    Task operator()(msg::OpenProfilePage& m);
    Task operator()(msg::OpenNews& m);
    Task operator()(msg::LoadNewsPage& m);
    Task operator()(msg::OpenNewsArticle& m);
    Task operator()(msg::NewsPageLoaded& m);
    Task operator()(msg::NewsArticleLoaded& m);
    Task operator()(msg::RefreshNews& m);
    Task operator()(msg::AddToast& m);
    Task operator()(msg::DismissToast& m);
    Task operator()(msg::ToastTimerTick& m);
    Task operator()(msg::TabSelected& m);
    Task operator()(msg::ServerDetailTabSelected& m);
    Task operator()(msg::ModSearchChanged& m);
    Task operator()(msg::ModSortSelected& m);
    Task operator()(msg::ServerSelected& m);
    Task operator()(msg::OpenServerDetail& m);
    Task operator()(msg::ServerDetailLoaded& m);
    Task operator()(msg::OptionalModToggled& m);
    Task operator()(msg::TabKeyPressed& m);
    Task operator()(msg::LoginUsernameChanged& m);
    Task operator()(msg::LoginPasswordChanged& m);
    Task operator()(msg::FocusLoginUsername& m);
    Task operator()(msg::FocusLoginPassword& m);
    Task operator()(msg::TogglePasswordVisibility& m);
    Task operator()(msg::ToggleRememberMe& m);
    Task operator()(msg::SubmitLogin& m);
    // Answers `fx::Resume`; a client that could not be built and a job that threw arrive here as
    // errors too.
    Task operator()(msg::AuthFinished& m);
    Task operator()(msg::Logout& m);
    Task operator()(msg::LogoutFinished& m);
    Task operator()(msg::GameDirectoryChanged& m);
    Task operator()(msg::PickGameDirectory& m);
    // No folder means that the dialog was closed or that it failed; the two look alike here.
    Task operator()(msg::GameDirectoryPicked& m);
    Task operator()(msg::OpenClientsDirectory& m);
    Task operator()(msg::OpenGameDirectory& m);
    // Comes many times for one move, in order.
    Task operator()(msg::MigrationEvent& m);
    Task operator()(msg::MemoryChanged& m);
    Task operator()(msg::SaveSettings& m);
    Task operator()(msg::ResetSettings& m);
    Task operator()(msg::DebugModeToggled& m);
    Task operator()(msg::OpenDebugConsole& m);
    // Only hides the view: the log lines stay, and timer ticks stop rebuilding the content until
    // it is opened again.
    Task operator()(msg::CloseDebugConsole& m);
    // Copies the log's lines, not the view's content, which may lag behind them.
    Task operator()(msg::CopyDebugLog& m);
    // Opens the first folder that exists: the data folder's logs, the build's logs, the build
    // folder. With none of them it creates and opens the game folder. An index outside the server
    // list selects the build "default".
    Task operator()(msg::OpenLogsDirectory& m);
    Task operator()(msg::ClearDebugLog& m);
    // Switching on rebuilds the content and jumps to the newest line; switching off leaves the
    // view where it is.
    Task operator()(msg::ToggleDebugLogAutoScroll& m);
    Task operator()(msg::ScrollDebugLogToBottom& m);
    // Edits are ignored, so the log is read-only. Moving up, selecting or clicking also ends the
    // following of new lines.
    Task operator()(msg::DebugLogAction& m);
    Task operator()(msg::DebugLogTimerTick& m);
    // Only ever switches following off: at 1.0 pixel from the newest line it goes on, at 1.5 it
    // stops, and scrolling back down does not resume it.
    Task operator()(msg::DebugLogScrolled& m);
    Task operator()(msg::ServersLoaded& m);
    Task operator()(msg::RecentServersSaved& m);
    Task operator()(msg::NewsLoaded& m);
    Task operator()(msg::ContentImageLoaded& m);
    Task operator()(msg::Play& m);
    Task operator()(msg::PlayServer& m);
    Task operator()(msg::LaunchAuthRefreshed& m);
    Task operator()(msg::LaunchPipelineEvent& m);
    Task operator()(msg::CancelLaunch& m);
    Task operator()(msg::StopGame& m);
    // Drops the report together with its text and spans, so none of them outlives the others.
    Task operator()(msg::CloseCrashReport& m);
    Task operator()(msg::CrashLogAction& m);
    // Without a report it does nothing, not even a toast.
    Task operator()(msg::CopyCrashReport& m);
    Task operator()(msg::ScrollCrashLogToBottom& m);
    Task operator()(msg::UpdateCheckFinished& m);
    Task operator()(msg::StartUpdate& m);
    Task operator()(msg::UpdateDownloadProgress& m);
    Task operator()(msg::UpdateDownloadFinished& m);
    Task operator()(msg::DismissUpdate& m);
    Task operator()(msg::ReconnectNow& m);
    Task operator()(msg::ReconnectTimerTick& m);
    Task operator()(msg::PlayerHeadCheckFinished& m);
    Task operator()(msg::CloseWelcomeOverlay& m);
    Task operator()(msg::CloseUpdatedNotice& m);
    Task operator()(msg::OverlayTimerTick& m);
    Task operator()(msg::GameTimerTick& m);
    Task operator()(msg::MonitoringTimerTick& m);
    Task operator()(msg::MonitoringLoaded& m);
    // Sent when the outside asks the program to close.
    Task operator()(msg::TerminationRequested& m);
    Task operator()(msg::UpdateHealthCheckFinished& m);
    Task operator()(msg::LaunchStreamEnded& m);
};

}  // namespace qm::app
