// The event sources that run after each update. The loop tells them apart by identity (kind, key and a timer's
// period), so each key below names one source: the three 1 s timers are three sources, and the Escape filter's
// key carries the state it reads, so that the filter is replaced when the console opens or closes.
#include "app/core/launcher.hpp"
#include "tray/tray_stream.hpp"

namespace qm::app {

namespace {

using namespace std::chrono_literals;

ui::Message wrap(Message message) { return ui::Message(std::move(message)); }

std::optional<ui::Message> rescale(const ui::WindowEvent& e) {
    if (e.kind != ui::WindowEvent::Kind::Rescaled) return std::nullopt;
    return wrap(msg::WindowScaleFactorChanged{e.scale_factor});
}

std::optional<ui::Message> tab_press(const ui::KeyEvent& k) {
    if (k.key != ui::NamedKey::Tab || k.modifiers.ctrl || k.modifiers.alt || k.modifiers.logo) return std::nullopt;
    return wrap(msg::TabKeyPressed{k.modifiers.shift});
}

}  // namespace

ui::Subscriptions Launcher::subscription() const {
    ui::Subscriptions sources;
    sources.reserve(11);
    if (!toasts.empty()) sources.push_back(ui::Subscription::every("toasts", 250ms, wrap(msg::ToastTimerTick{})));
    if (offline) sources.push_back(ui::Subscription::every("reconnect", 1s, wrap(msg::ReconnectTimerTick{})));
    if (welcome_overlay_visible || updated_overlay_visible)
        sources.push_back(ui::Subscription::every("overlays", 1s, wrap(msg::OverlayTimerTick{})));
    if (!offline) sources.push_back(ui::Subscription::every("monitoring", 15s, wrap(msg::MonitoringTimerTick{})));
    if (running_game)
        sources.push_back(ui::Subscription::every_instant(
            "game", 1s, [](ui::Subscription::Clock::time_point at) { return wrap(msg::GameTimerTick{at}); }));
    sources.push_back(ui::Subscription::close_requests("close", wrap(msg::CloseWindow{})));
    sources.push_back(ui::Subscription::window_events("rescale", rescale));
    if (current_tab == Tab::Auth) sources.push_back(ui::Subscription::key_presses("tab", tab_press));
    if (debug_console_open || crash_report) {
        const bool console = debug_console_open;
        sources.push_back(ui::Subscription::key_presses(
            console ? "escape/console" : "escape/crash-report",
            [console](const ui::KeyEvent& k) -> std::optional<ui::Message> {
                if (k.key != ui::NamedKey::Escape) return std::nullopt;
                if (console) return wrap(msg::CloseDebugConsole{});
                return wrap(msg::CloseCrashReport{});
            }));
    }
    if (debug_console_open) sources.push_back(ui::Subscription::every("debug-log", 100ms, wrap(msg::DebugLogTimerTick{})));
    sources.push_back(tray::event_source("tray", tray_sender, [](tray::TrayEvent e) { return wrap(msg::TrayEvent{e}); }));
    return sources;
}

}  // namespace qm::app
