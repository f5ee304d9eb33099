// The peak resident set of a benchmark's own process, read and reset through /proc (Linux).
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace qm::test {

// The peak resident set of this process since the last reset, in MB.
inline double peak_rss_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The peak is reset to what the process holds now; memory that earlier work freed is handed back to the system
// first, so that it does not count as the next measurement's.
inline void reset_peak_rss() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace qm::test
