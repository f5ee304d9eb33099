// The memory limits of a launch: the machine's installed memory turned into the upper bound of the memory
// setting, and the heap a launch may give the game. Amounts are whole megabytes (1 MB = 1024 KiB); a server's
// minimum is whole gigabytes (1 GB = 1024 MB). Every error is a text ready for the user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/memory_rule.hpp"
#include "common/result.hpp"

namespace qm::system_memory {

inline constexpr std::uint64_t kLeastInstalledKib = 2097152;  // 2 GiB
inline constexpr std::uint32_t kStepMb = memory_rule::kStepMb;
inline constexpr std::uint32_t kCapMb = memory_rule::kCapMb;
inline constexpr std::int32_t kLeastMinimumGb = memory_rule::kLeastMb / 1024;

// The two readings of the machine, the second asked only when the first gives no positive amount.
struct MemoryReadings {
    std::function<Result<std::uint64_t, std::string>()> installed_kib;
    std::function<Result<std::uint64_t, std::string>()> total_physical_bytes;
};

// The installed memory rounded down to a multiple of 512 MB, at most 32768; at least 2 GiB must be installed.
Result<std::uint16_t, std::string> maximum_mb();
Result<std::uint16_t, std::string> maximum_mb(const MemoryReadings& readings);

// The heap for a launch: the setting, raised to the server's minimum (at least 2 GB) and cut to the maximum;
// an error when the minimum exceeds the maximum.
Result<std::uint16_t, std::string> launch_memory_mb(std::uint16_t setting_mb, std::int32_t minimum_gb,
                                                    std::uint16_t maximum_mb);

}  // namespace qm::system_memory
