// The log target of the self-update.
#pragma once

#include "common/log.hpp"

namespace qm::updater {

const log::Logger& updater_log();

}  // namespace qm::updater
