// The window, the tray icon, the web links and the toasts: their arms and the control they use.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "api/error.hpp"
#include "api/site.hpp"
#include "app/core/arms.hpp"
#include "common/log.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

// The web site's origin with a path, without doubling the slash between them.
std::string site_page(std::string_view path) {
    std::string_view origin = api::kPublicSiteOrigin;
    while (!origin.empty() && origin.back() == '/') origin.remove_suffix(1);
    return std::string(origin) + std::string(path);
}

}  // namespace

std::string register_page_url() { return site_page("/auth/register"); }
std::string forgot_password_page_url() { return site_page("/auth/forgot-password"); }
std::string profile_page_url() { return site_page("/profile"); }

// ---- window and tray control ----

Task Launcher::show_tray() const {
    if (tray) return Task::none();
    return Task::effect(fx::ShowTrayIcon{tray_sender});
}

Task Launcher::hide_tray() {
    if (!tray) return Task::none();
    tray = false;
    return Task::effect(fx::HideTrayIcon{});
}

Task Launcher::hide_launcher() {
    window_hidden = true;
    show_once_window_known = false;
    if (!window_id) return Task::none();
    return Task::window(ui::WindowCommand::Hide);
}

Task Launcher::show_launcher() {
    window_hidden = false;
    // A second start can wake the launcher while its window is still coming up: the wake-up waits for it.
    show_once_window_known = !window_id;
    if (!window_id) return Task::none();
    // Showing also un-minimises; the focus follows once the window is up.
    return Task::batch({Task::window(ui::WindowCommand::Show), Task::delay(kFocusDelay, msg::FocusWindow{})});
}

Task Launcher::quit_launcher() {
    Task stop = stop_running_game();
    return Task::batch({std::move(stop), hide_tray(), Task::window(ui::WindowCommand::Exit)});
}

Task Launcher::stop_running_game() {
    if (!running_game) return Task::none();
    const std::uint32_t pid = running_game->pid;
    running_game.reset();
    stop_requested = true;
    add_toast(fmt::format("Игровой процесс PID {} принудительно остановлен", pid), ToastKind::Warning);
    return Task::effect(fx::StopGame{pid});
}

// ---- window and tray arms ----

Task Launcher::Arms::operator()(msg::Noop&) { return Task::none(); }

Task Launcher::Arms::operator()(msg::WindowIdReceived& m) {
    s.window_id = m.id;
    if (!m.id) return Task::none();
    Task scale = Task::effect(fx::QueryScaleFactor{*m.id});
    if (!std::exchange(s.show_once_window_known, false)) return scale;
    return Task::batch({std::move(scale), s.show_launcher()});
}

Task Launcher::Arms::operator()(msg::WindowScaleFactorChanged& m) {
    return Task::effect(fx::LoadLogos{m.factor});
}

Task Launcher::Arms::operator()(msg::LogosLoaded& m) {
    s.logos = std::move(m.logos);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::DragWindow&) {
    if (!s.window_id) return Task::none();
    return Task::window(ui::WindowCommand::Drag);
}

Task Launcher::Arms::operator()(msg::MinimizeWindow&) {
    if (s.tray) return s.hide_launcher();
    if (!s.window_id) return Task::none();
    return Task::window(ui::WindowCommand::Minimize);
}

// Ending the process in the middle of a move would leave the game's files split between two folders, with the
// settings still naming the old one: the close request and the tray's exit wait for the move instead (the
// window is brought up so that the notice is seen). A termination signal still ends the launcher.
static Task refuse_exit_while_moving(Launcher& s) {
    s.add_toast("Дождитесь окончания переноса файлов игры", ToastKind::Warning);
    return s.window_hidden ? s.show_launcher() : Task::none();
}

Task Launcher::Arms::operator()(msg::CloseWindow&) {
    if (s.migrating) return refuse_exit_while_moving(s);
    // While a game runs with the icon, closing only hides to the tray; otherwise the launcher ends. The stop
    // is not the user's: the application ends right after, so `running_game` stays.
    if (s.running_game && s.tray) return s.hide_launcher();
    Task stop = s.running_game ? Task::effect(fx::StopGame{s.running_game->pid}) : Task::none();
    return Task::batch({std::move(stop), s.hide_tray(), Task::window(ui::WindowCommand::Exit)});
}

Task Launcher::Arms::operator()(msg::FocusWindow&) {
    if (!s.window_id) return Task::none();
    return Task::window(ui::WindowCommand::Focus);
}

Task Launcher::Arms::operator()(msg::TrayEvent& m) {
    switch (m.event) {
        case tray::TrayEvent::Open: return s.show_launcher();
        case tray::TrayEvent::MinimizeToTray: return s.tray ? s.hide_launcher() : Task::none();
        case tray::TrayEvent::StopGame: return s.stop_running_game();
        case tray::TrayEvent::Exit: return s.migrating ? refuse_exit_while_moving(s) : s.quit_launcher();
    }
    return Task::none();
}

// The icon asked for when the game started: the launcher goes to it, or, without one, to the taskbar. A game
// that ended before the answer came takes the icon away again.
Task Launcher::Arms::operator()(msg::TrayIconShown& m) {
    if (!m.result) {
        log.warn(fmt::format("Не удалось создать значок в трее: {}", m.result.error()));
        s.add_toast("Не удалось создать значок в трее — лаунчер свернётся в панель задач", ToastKind::Warning);
        if (!s.running_game || !s.window_id) return Task::none();
        return Task::window(ui::WindowCommand::Minimize);
    }
    s.tray = true;
    if (!s.running_game) return s.hide_tray();
    return s.hide_launcher();
}

Task Launcher::Arms::operator()(msg::TerminationRequested&) { return s.quit_launcher(); }

// ---- links and folders: opened without a shell; a failure to open is logged ----

Task Launcher::Arms::open_link(std::string_view url) { return Task::effect(fx::OpenUrl{std::string(url)}); }

Task Launcher::Arms::operator()(msg::OpenFinished& m) {
    if (!m.result) log.warn(fmt::format("Не удалось открыть {}: {}", m.target, m.result.error()));
    return Task::none();
}

Task Launcher::Arms::operator()(msg::OpenRegisterPage&) {
    return open_link(register_page_url());
}

Task Launcher::Arms::operator()(msg::OpenForgotPasswordPage&) {
    return open_link(forgot_password_page_url());
}

Task Launcher::Arms::operator()(msg::OpenVkPage&) {
    return open_link(kVkPageUrl);
}

Task Launcher::Arms::operator()(msg::OpenDiscordPage&) {
    return open_link(kDiscordInviteUrl);
}

Task Launcher::Arms::operator()(msg::OpenTelegramPage&) {
    return open_link(kTelegramChannelUrl);
}

Task Launcher::Arms::operator()(msg::OpenProfilePage&) {
    return open_link(profile_page_url());
}

// ---- toasts ----

void Launcher::add_toast(std::string_view text, ToastKind kind) {
    Toast toast{api::capitalize_first(text), ports_->clock.now() + kToastLife, next_toast_id++, kind};
    if (toasts.size() >= kMaxToasts) toasts.erase(toasts.begin());
    toasts.push_back(std::move(toast));
}

Task Launcher::Arms::operator()(msg::AddToast& m) {
    s.add_toast(m.text, m.kind);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::DismissToast& m) {
    std::erase_if(s.toasts, [&](const Toast& t) { return t.id == m.id; });
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ToastTimerTick&) {
    const Instant now = ports.clock.now();
    std::erase_if(s.toasts, [&](const Toast& t) { return t.expires_at <= now; });
    return Task::none();
}

}  // namespace qm::app
