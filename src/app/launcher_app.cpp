/*
 * Joins the launcher core to the GUI program. Construction boots the core, keeps the booted state
 * and holds back the first task; `wire` then takes that task and bundles it with the application
 * and a translator for requests from outside. From there the view is drawn from the launcher's
 * state, and presses in it come back as core messages wrapped by `to_ui`.
 */
#include "app/launcher_app.hpp"

namespace qm::app {

namespace {

constexpr ui::Color kText = ui::Color::rgb(0.937f, 0.973f, 0.988f);
constexpr ui::Color kMuted = ui::Color::rgb(0.561f, 0.663f, 0.722f);
constexpr ui::Color kWindow = ui::Color::rgb(0.008f, 0.039f, 0.063f);
constexpr ui::Color kBorder = ui::Color::rgb(0.09f, 0.22f, 0.294f);
// Matches the button side of the title bar: 34 for a button plus 7 of padding above and below
// makes 48.
constexpr float kTitleHeight = 48;

// Hovered and pressed look the same; every other status keeps the transparent background.
ui::ButtonStyle window_button_style(const ui::Theme&, ui::ButtonStatus status) {
    ui::ButtonStyle s{.background = ui::Color::transparent(), .text_color = kText, .border = {.radius = 8}};
    if (status == ui::ButtonStatus::Hovered || status == ui::ButtonStatus::Pressed)
        s.background = kBorder;
    return s;
}

ui::Element window_button(std::string_view glyph, Message press) {
    return ui::button(ui::container(ui::text(glyph).size(14)).center())
        .width(39)
        .height(34)
        .padding(0)
        .style(window_button_style)
        .on_press(to_ui(std::move(press)));
}

}  // namespace

LauncherApp::LauncherApp(ports::Ports ports, EffectRunner runner)
    : LauncherApp(Launcher::boot(ports), std::move(runner)) {}

// Boot uses the ports while the parameter still owns them. Moving the pointer into the member
// afterwards does not move the object itself, so references to it stay valid.
LauncherApp::LauncherApp(std::unique_ptr<ports::ProductPorts> ports, EffectRunner runner)
    : LauncherApp(ports->ports(), std::move(runner)) {
    owned_ports_ = std::move(ports);
}

LauncherApp::LauncherApp(std::pair<Launcher, Task> booted, EffectRunner runner)
    : launcher_(std::move(booted.first)), first_(std::move(booted.second)), runner_(std::move(runner)) {}

// The exchange leaves an empty task behind, so a second call does not run the boot steps again.
ui::Task LauncherApp::take_first_task() { return runner_.run(std::exchange(first_, Task::none())); }

ui::Element LauncherApp::view() const { return placeholder_view(launcher_); }

Wired wire(std::unique_ptr<LauncherApp> launcher) {
    // Taken before the braces below: their items are evaluated from left to right, so `launcher`
    // would already be null after the first one.
    ui::Task first = launcher->take_first_task();
    return Wired{std::move(launcher), std::move(first), [](OutsideRequest request) {
                     // Every request other than `Close` is treated as the tray's open event.
                     if (request == OutsideRequest::Close) return to_ui(msg::TerminationRequested{});
                     return to_ui(msg::TrayEvent{tray::TrayEvent::Open});
                 }};
}

Wired launcher_application(const StartUp& start) {
    return wire(std::make_unique<LauncherApp>(std::make_unique<ports::ProductPorts>(start.args)));
}

ui::Element placeholder_view(const Launcher& s) {
    auto drag = ui::mouse_area(ui::container(ui::text("QuillMarsh Launcher").size(15).color(kText))
                                   .width(ui::Fill)
                                   .height(kTitleHeight)
                                   .padding({0, 18})
                                   .align_y(ui::Align::Center))
                    .on_press(to_ui(msg::DragWindow{}));
    auto controls = ui::container(ui::row({window_button("—", msg::MinimizeWindow{}),
                                           window_button("✕", msg::CloseWindow{})}))
                        .padding({7, 8});
    std::vector<ui::Element> lines;
    // An empty status adds no line, so the toasts move up.
    if (!s.status_message.empty()) lines.push_back(ui::text(s.status_message).size(16).color(kText));
    for (const auto& toast : s.toasts) lines.push_back(ui::text(toast.text).size(14).color(kMuted));
    auto body = ui::column(std::move(lines)).spacing(8).padding({16, 24}).width(ui::Fill);
    return ui::container(ui::column({ui::row({drag, controls}), body}))
        .width(ui::Fill)
        .height(ui::Fill)
        .style(ui::ContainerStyle{.text_color = kText, .background = kWindow, .border = {kBorder, 1, 12}});
}

}  // namespace qm::app
