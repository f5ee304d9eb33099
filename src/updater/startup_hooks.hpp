// The two calls the process entry makes into the self-update before the single-instance guard: finishing an
// update the new executable was started for ("--updated"), or rolling back one that was interrupted.
#pragma once

namespace qm::updater {

// On every start without "--updated": rolls an interrupted self-update back; true when it did.
// The self-update is not built yet: nothing to roll back, so this does nothing and gives false.
bool recover_if_needed();

// On a start with "--updated": marks the update as finished and clears its leftovers.
// The self-update is not built yet: this does nothing.
void commit_update_success();

}  // namespace qm::updater
