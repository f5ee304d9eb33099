/*
 * Asks Windows for the memory size in two independent ways, installed in KiB and usable by the
 * system in bytes, and turns a zero answer into an error, so a success is never 0.
 */
#include "platform/memory.hpp"

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

Result<std::uint64_t, std::string> installed_memory_kib() {
    ULONGLONG kib = 0;
    if (!::GetPhysicallyInstalledSystemMemory(&kib)) return err(win32::last_error_text());
    if (kib == 0) return err(std::string("the firmware reports no installed memory"));
    return static_cast<std::uint64_t>(kib);
}

Result<std::uint64_t, std::string> total_physical_memory_bytes() {
    MEMORYSTATUSEX status{};
    // The call fails unless this is set first.
    status.dwLength = sizeof status;  // 64 bytes
    if (!::GlobalMemoryStatusEx(&status)) return err(win32::last_error_text());
    if (status.ullTotalPhys == 0) return err(std::string("the system reports no physical memory"));
    return static_cast<std::uint64_t>(status.ullTotalPhys);
}

}  // namespace qm::platform
