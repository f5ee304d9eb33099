/*
 * Packs a finished run's output and code, success following from the code.
 */
#include "runner/launch_records.hpp"

namespace qm::runner {

ProcessExitInfo make_exit_info(std::vector<std::string> lines, std::int32_t exit_code) {
    return ProcessExitInfo{std::move(lines), exit_code, exit_code == 0};
}

}  // namespace qm::runner
