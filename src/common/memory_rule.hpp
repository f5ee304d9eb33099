// The game's memory in the launcher's one rule, in whole megabytes: at least 2048, in steps of 512, at most
// 32768. The setting is checked against it, the slider's scale is made from it, the machine's installed
// memory is rounded by it, and the launch gives the game a heap within it.
#pragma once

#include <cstdint>

namespace qm::memory_rule {

inline constexpr std::uint16_t kLeastMb = 2048;
inline constexpr std::uint16_t kStepMb = 512;
inline constexpr std::uint16_t kCapMb = 32768;

}  // namespace qm::memory_rule
