/*
 * Both start-up hooks are empty here; recovery always gives false.
 */
#include "updater/startup_hooks.hpp"

namespace qm::updater {

bool recover_if_needed() { return false; }

void commit_update_success() {}

}  // namespace qm::updater
