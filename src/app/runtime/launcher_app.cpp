/*
 * Builds the launcher's application and connects it to the program loop. The constructors boot the
 * state from the ports and keep boot's first task until wire takes it and the runner turns it into
 * a task of the loop. launcher_application makes the variant that owns its ports.
 */
#include "app/runtime/launcher_app.hpp"

namespace qm::app {

LauncherApp::LauncherApp(ports::Ports ports, EffectRunner runner)
    : LauncherApp(Launcher::boot(ports), std::move(runner)) {
    runner_.serve(ports);
}

LauncherApp::LauncherApp(std::unique_ptr<ports::ProductPorts> ports, EffectRunner runner)
    : LauncherApp(ports->ports(), std::move(runner)) {
    // The delegated constructor has already used the ports through the pointer. Moving the
    // unique_ptr leaves the object at its address, so what ports() handed out stays valid.
    owned_ports_ = std::move(ports);
}

LauncherApp::LauncherApp(std::pair<Launcher, Task> booted, EffectRunner runner)
    : launcher_(std::move(booted.first)), first_(std::move(booted.second)), runner_(std::move(runner)) {}

// The exchange leaves an empty task behind, so a second call does not run boot's effects again.
ui::Task LauncherApp::take_first_task() { return runner_.run(std::exchange(first_, Task::none())); }

ui::Element LauncherApp::view() const { return launcher_.view(); }

Wired wire(std::unique_ptr<LauncherApp> launcher) {
    ui::Task first = launcher->take_first_task();
    return Wired{std::move(launcher), std::move(first), [](OutsideRequest request) {
                     if (request == OutsideRequest::Close) return to_ui(msg::TerminationRequested{});
                     return to_ui(msg::TrayEvent{tray::TrayEvent::Open});
                 }};
}

Wired launcher_application(const StartUp& start) {
    return wire(std::make_unique<LauncherApp>(std::make_unique<ports::ProductPorts>(start.args, start.folders),
                                              EffectRunner({}, runner::default_launch_stages(), start.folders)));
}

}  // namespace qm::app
