// The launcher on the program loop: the loop's update takes the core's message out of the loop's message,
// `Launcher::update` handles it and the effect runner turns its task into the loop's task; the view and the
// subscriptions read the state. The state is booted when the application is made, on the GUI thread.
#pragma once

#include "app/effect_runner.hpp"
#include "app/launcher.hpp"
#include "ui/program.hpp"

namespace qm::app {

class LauncherApp final : public ui::TypedApplication<Message> {
public:
    explicit LauncherApp(ports::Ports ports, EffectRunner runner = EffectRunner());

    // The first batch of boot, to start the loop with (once).
    ui::Task take_first_task();

    ui::Element view() const override;
    ui::Subscriptions subscription() const override { return launcher_.subscription(); }

    const Launcher& state() const { return launcher_; }

protected:
    ui::Task handle(Message message) override { return runner_.run(launcher_.update(std::move(message))); }

private:
    LauncherApp(std::pair<Launcher, Task> booted, EffectRunner runner);

    Launcher launcher_;
    Task first_;
    EffectRunner runner_;
};

// Until the screens exist: a dark window with a drag strip, the minimise and close buttons, and the status
// line and the toasts as plain text.
ui::Element placeholder_view(const Launcher& state);

}  // namespace qm::app
