// The launcher on the program loop: the loop's update takes the core's message out of the loop's message,
// `Launcher::update` handles it and the effect runner turns its task into the loop's task; the view and the
// subscriptions read the state. The state is booted when the application is made, on the GUI thread.
#pragma once

#include <memory>

#include "app/runtime/effect_runner.hpp"
#include "app/core/launcher.hpp"
#include "app/runtime/product_ports.hpp"
#include "app/runtime/run.hpp"
#include "ui/program.hpp"

namespace qm::app {

class LauncherApp final : public ui::TypedApplication<Message> {
public:
    explicit LauncherApp(ports::Ports ports, EffectRunner runner = EffectRunner());
    // On the launcher's own ports for this process, which it keeps.
    explicit LauncherApp(std::unique_ptr<ports::ProductPorts> ports, EffectRunner runner = EffectRunner());

    // The first batch of boot, to start the loop with (once).
    ui::Task take_first_task();

    ui::Element view() const override;
    ui::Subscriptions subscription() const override { return launcher_.subscription(); }

    const Launcher& state() const { return launcher_; }
    Launcher& state() { return launcher_; }

protected:
    ui::Task handle(Message message) override { return runner_.run(launcher_.update(std::move(message))); }

private:
    LauncherApp(std::pair<Launcher, Task> booted, EffectRunner runner);

    std::unique_ptr<ports::ProductPorts> owned_ports_;  // first: it outlives the state that uses it
    Launcher launcher_;
    Task first_;
    EffectRunner runner_;
};

// The wiring of a run around a launcher: its first batch, and the outside requests as its messages (a
// termination signal ends it as the tray's exit does; a later start shows the window as the tray's "open").
Wired wire(std::unique_ptr<LauncherApp> launcher);

}  // namespace qm::app
