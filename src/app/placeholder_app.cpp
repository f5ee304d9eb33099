/*
 * Runs a minimal window application as a message loop: window closes, tray choices and outside
 * requests all become one variant, and a visit sends each to its handler. Handlers answer with a
 * task, which may carry a follow-up message such as the next try of the icon. Whether the icon is
 * held is the only state that changes, and it decides if a close hides the window or ends the
 * program.
 */
#include "app/placeholder_app.hpp"

#include <chrono>
#include <optional>
#include <variant>

#include "common/log.hpp"
#include "tray/tray.hpp"
#include "tray/tray_stream.hpp"

namespace qm::app {

namespace {

using namespace std::chrono_literals;

const log::Logger log{"quillmarsh_launcher::app"};

// Tries of the icon at start, this far apart.
constexpr int kTrayAttempts = 10;
// Ten tries have nine waits between them, so the last starts at least 4.5 seconds after the first.
constexpr auto kTrayRetry = 500ms;

struct StartTray {
    int attempt = 1;
};
struct CloseWindow {};
struct Terminate {};
struct WakeUp {};
struct TrayMessage {
    tray::TrayEvent event;
};
using Message = std::variant<StartTray, CloseWindow, Terminate, WakeUp, TrayMessage, ui::JobFailed>;

ui::Task show_window() {
    return ui::Task::batch(ui::Task::window(ui::WindowCommand::Show), ui::Task::window(ui::WindowCommand::Focus));
}

class Placeholder final : public ui::TypedApplication<Message> {
public:
    ui::Task handle(Message message) override {
        // Overload resolution picks the handler, so a new alternative in the variant does not
        // compile until it has an `on` of its own.
        return std::visit([this](const auto& m) { return on(m); }, message);
    }

    ui::Element view() const override {
        return ui::container(ui::text("QuillMarsh").size(28).color(ui::Color::rgb(0.937f, 0.973f, 0.988f)))
            .width(ui::Fill)
            .height(ui::Fill)
            .center()
            .style(ui::ContainerStyle{.background = ui::Color::rgb(0.008f, 0.039f, 0.063f)});
    }

    ui::Subscriptions subscription() const override {
        return {ui::Subscription::close_requests("close", CloseWindow{}),
                tray::event_source("tray", sender_, [](tray::TrayEvent e) { return ui::Message(TrayMessage{e}); })};
    }

private:
    ui::Task on(const StartTray& m) {
        // A repeated start message must not replace an icon that is already held.
        if (icon_) return {};
        auto started = tray::TrayHandle::start(sender_);
        if (started) {
            icon_.emplace(std::move(started).value());
            return {};
        }
        // The try's number travels in the message, not in a member: a failed try 9 schedules try
        // 10, and a failed try 10 falls through to the warning.
        if (m.attempt < kTrayAttempts) return ui::Task::delay(kTrayRetry, StartTray{m.attempt + 1});
        log.warn("No tray icon; the window can only be closed", {{"reason", started.error()}});
        return {};
    }
    ui::Task on(const CloseWindow&) {
        // Hiding needs the icon, whose Open choice brings the window back; without it the close
        // ends the program.
        if (icon_) return ui::Task::window(ui::WindowCommand::Hide);
        return quit();
    }
    ui::Task on(const Terminate&) { return quit(); }
    ui::Task on(const WakeUp&) { return show_window(); }
    ui::Task on(const TrayMessage& m) {
        switch (m.event) {
            case tray::TrayEvent::Open: return show_window();
            case tray::TrayEvent::MinimizeToTray: return ui::Task::window(ui::WindowCommand::Hide);
            case tray::TrayEvent::StopGame: return {};  // no game runs here
            case tray::TrayEvent::Exit: return quit();
        }
        return {};
    }
    ui::Task on(const ui::JobFailed& m) {
        log.warn("A job failed", {{"error", m.error}});
        return {};
    }

    ui::Task quit() {
        icon_.reset();  // the icon goes before the window
        return ui::Task::window(ui::WindowCommand::Exit);
    }

    tray::TraySender sender_ = tray::make_tray_channel();
    std::optional<tray::TrayHandle> icon_;
};

}  // namespace

Wired placeholder_application(const StartUp&) {
    // The first message starts the icon at attempt 1. An outside close maps to Terminate, not
    // CloseWindow, so it ends the program even while the icon is held.
    return {std::make_unique<Placeholder>(), ui::Task::done(StartTray{}), [](OutsideRequest request) {
                return request == OutsideRequest::Close ? ui::Message(Terminate{}) : ui::Message(WakeUp{});
            }};
}

}  // namespace qm::app
