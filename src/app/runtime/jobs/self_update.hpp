// The jobs of the self-update: the check for a newer build, its download into the candidate beside the running
// executable, and the candidate's health check before the swap (the swap itself is local work, in
// jobs/local_work.hpp). The work each does is in jobs/update_tasks.hpp, callable without the runner.
//
// How they run:
//   - the check and the health check on the pool for blocking work; a job that throws answers with its text
//     as the effect's error;
//   - the download on a thread of its own, since it can outlast the pool's patience: its progress and its end
//     are messages of their own, and a stop of the program ends it between two pieces.
#pragma once

#include "app/core/effects.hpp"
#include "app/runtime/jobs/context.hpp"
#include "ui/task.hpp"

namespace qm::app::jobs {

ui::Task run(const fx::CheckForUpdate& e, const Context& context);
ui::Task run(const fx::DownloadUpdate& e, const Context& context);
ui::Task run(const fx::CheckUpdateCandidate& e, const Context& context);

}  // namespace qm::app::jobs
