/*
 * Tells from /proc whether a Linux process is gone, counting a zombie as gone.
 */
#include "fixture.hpp"

#include <fstream>

namespace qm::test {

bool process_gone(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The process name may itself hold ')', so the last one counts; the state letter stands two
    // places after it.
    auto close = line.rfind(')');
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

}  // namespace qm::test
