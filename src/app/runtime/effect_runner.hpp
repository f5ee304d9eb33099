// Turns the core's task into the GUI layer's task: the layer's own steps one to one, and each effect into the
// job that does its work and answers with the effect's message. Every job that talks to the back end (the
// calls, the pictures, the update's check and download, the launch) builds its own `api::ApiClient` from the
// address it carries and the runner's one set of client options, so that a test's authority and time-outs
// reach every request. The calls run on the pool for blocking work; a client that cannot be built answers at
// once with ApiError::Connection, and a job that throws answers as a connection failure does, so that no
// answer is ever missing.
#pragma once

#include <memory>

#include "api/client.hpp"
#include "app/core/ports.hpp"
#include "app/core/task.hpp"
#include "main/data_dir.hpp"
#include "runner/launch_pipeline.hpp"
#include "ui/task.hpp"

namespace qm::app {

namespace jobs {
struct LocalWork;
}

class EffectRunner {
public:
    // `clients` builds the back-end clients, `stages` are the launch's stages (the product's unless a test
    // changes them) and `folders` hold the files that the jobs write (none: a save of the recent servers
    // fails, and nothing is written).
    explicit EffectRunner(api::ClientOptions clients = {}, runner::LaunchStages stages = runner::default_launch_stages(),
                          config::DataFolders folders = {})
        : clients_(std::move(clients)), stages_(std::move(stages)), folders_(std::move(folders)) {}

    // The ports the local work's jobs go through (the settings file, the session store, the shell, …); every
    // reference outlives the runner and its jobs.
    void serve(ports::Ports ports);

    ui::Task run(Task task) const;

private:
    api::ClientOptions clients_;
    runner::LaunchStages stages_;
    config::DataFolders folders_;
    std::shared_ptr<jobs::LocalWork> local_;
};

}  // namespace qm::app
