// Turns the core's task into the GUI layer's task: the layer's own steps (emit, delay, window, widget,
// clipboard) one to one, and each effect into the job that does its work and answers with the effect's message.
// The jobs live per flow in jobs/ (a flow's effect in app/core/effects.hpp, its job in jobs/<flow>.hpp): the
// back-end calls, the pictures, the self-update, the launch, the window queries and the local work.
//
// How to use it: build one runner with the client options, the launch's stages and the data folders that every
// job shares (a test passes its authority and time-outs, or stages of its own), `serve` it the product's ports
// before the first task, then hand every task that `Launcher::update` returns to `run`. What a job answers when
// its work fails or throws is said beside it, in jobs/; an effect of the local work before `serve` is logged
// and not run.
#pragma once

#include "app/core/ports.hpp"
#include "app/core/task.hpp"
#include "app/runtime/jobs/context.hpp"
#include "ui/task.hpp"

namespace qm::app {

class EffectRunner {
public:
    // `clients` builds the back-end clients, `stages` are the launch's stages (the product's unless a test
    // changes them) and `folders` hold the files that the jobs write (none: a save of the recent servers
    // fails, and nothing is written).
    explicit EffectRunner(api::ClientOptions clients = {}, runner::LaunchStages stages = runner::default_launch_stages(),
                          config::DataFolders folders = {})
        : context_{std::move(clients), std::move(stages), std::move(folders), nullptr} {}

    // The ports the local work's jobs go through (the settings file, the session store, the shell, …); every
    // reference outlives the runner and its jobs.
    void serve(ports::Ports ports);

    ui::Task run(Task task) const;

private:
    jobs::Context context_;
};

}  // namespace qm::app
