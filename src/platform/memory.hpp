// How much memory the machine has. Two readings, asked in this order by the memory limits: the installed memory
// as the firmware reports it, and the total physical memory that the kernel manages. Each fails with the
// system's own text.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace qm::platform {

// The installed memory in KiB (Linux: the memory blocks of /sys/devices/system/memory; Windows:
// GetPhysicallyInstalledSystemMemory).
Result<std::uint64_t, std::string> installed_memory_kib();

// The total physical memory in bytes (Linux: sysinfo; Windows: GlobalMemoryStatusEx's ullTotalPhys).
Result<std::uint64_t, std::string> total_physical_memory_bytes();

}  // namespace qm::platform
