// What the jobs take from the effect runner besides their effect: the one set of client options that every
// back-end client is built with (so that a test's authority and time-outs reach every request), the launch's
// stages, the folders the jobs write to, and the local work's ports and lanes. The runner holds one and hands
// it to every `run`; a job copies what it keeps, so the context need only outlive the call.
#pragma once

#include <memory>

#include "api/client.hpp"
#include "main/data_dir.hpp"
#include "runner/launch_pipeline.hpp"

namespace qm::app::jobs {

struct LocalWork;

struct Context {
    api::ClientOptions clients;
    runner::LaunchStages stages = runner::default_launch_stages();
    // None: a save of the recent servers fails, and nothing is written.
    config::DataFolders folders;
    // The local work's ports and lanes; the sign-in's and the restore's jobs read the avatar cache through them
    // too. None until the runner is served its ports: the local work is then not run.
    std::shared_ptr<LocalWork> local;
};

}  // namespace qm::app::jobs
