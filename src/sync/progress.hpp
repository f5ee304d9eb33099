// The progress of one synchronisation stage (Java runtime, assets, client files): what was just finished and
// how far the stage's count has got. Each report is complete in itself; a receiver keeps the latest. Reports
// travel on a bounded channel and are offered without waiting, so a full channel drops them.
#pragma once

#include <cstdint>
#include <string>

namespace qm::sync {

struct SyncProgress {
    std::string message;     // the relative path just finished, or in the Java stage a text beginning "Java"
    std::uint64_t done = 0;  // items of the current count finished so far
    std::uint64_t total = 0; // items in the current count

    bool operator==(const SyncProgress&) const = default;
};

}  // namespace qm::sync
