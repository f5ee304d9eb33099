// The jobs of the launch and of the game folder: the launch pipeline (storage settings, the build's files, the
// Java runtime, the game), the folder dialog of the settings page, the move of the game folder, and the save
// of the recently played servers.
//
// How they run:
//   - the launch, the dialog and the move are streams on threads of their own, since each lasts as long as the
//     game, the player or the disk takes; every event is a message of its own, in order;
//   - when the program ends, the launch is cancelled and its stream returns at once (the exit waits for no
//     stage and no game), the dialog is closed, and the move stops between two files;
//   - the save runs on the pool for blocking work, into the context's data folders.
#pragma once

#include "app/core/effects.hpp"
#include "app/runtime/jobs/context.hpp"
#include "ui/task.hpp"

namespace qm::app::jobs {

ui::Task run(const fx::LaunchPipeline& e, const Context& context);
ui::Task run(const fx::PickGameFolder& e, const Context& context);
ui::Task run(const fx::MoveGameFolder& e, const Context& context);
ui::Task run(const fx::SaveRecentServers& e, const Context& context);

}  // namespace qm::app::jobs
