/*
 * Builds the self-update's logger on first use and shares it afterwards.
 */
#include "updater/log.hpp"

namespace qm::updater {

const log::Logger& updater_log() {
    static const log::Logger l{"quillmarsh_launcher::updater"};
    return l;
}

}  // namespace qm::updater
