// The rules of the debug console's status block that its view and its tests share.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace qm::app::console {

// The fill portions of the launch bar, ⌊p × 1000⌋ and ⌊(1 − p) × 1000⌋ of the progress held to 0..1; a progress
// that is not finite counts as 0.
std::pair<std::uint16_t, std::uint16_t> progress_portions(float progress);

// The percentage beside the bar: the unclamped progress × 100 with no decimals ("120%" for 1.2).
std::string progress_label(float progress);

}  // namespace qm::app::console
