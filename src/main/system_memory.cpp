/*
 * Turns a memory reading of the machine into a stepped and capped bound, and fits a player's
 * setting between a server's minimum and such a bound.
 */
#include "main/system_memory.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/memory.hpp"

namespace qm::system_memory {

Result<std::uint16_t, std::string> maximum_mb() {
    return maximum_mb(MemoryReadings{platform::installed_memory_kib, platform::total_physical_memory_bytes});
}

Result<std::uint16_t, std::string> maximum_mb(const MemoryReadings& readings) {
    std::uint64_t kib = 0;
    auto installed = readings.installed_kib();
    if (installed && *installed > 0) {
        kib = *installed;
    } else {
        auto total = readings.total_physical_bytes();
        if (!total || *total == 0)
            return err(fmt::format("Не удалось определить объём ОЗУ: {}", total ? std::string() : total.error()));
        kib = *total / 1024;
    }
    // Checked before rounding, so the rounded result cannot fall below 2048.
    if (kib < kLeastInstalledKib) return err(std::string("Для запуска требуется не менее 2 ГБ ОЗУ"));
    std::uint64_t mb = kib / 1024;
    // 16000000 KiB is 15625 MB; the remainder of 265 goes and 15360 is left.
    mb -= mb % kStepMb;
    // The cap is applied in 64 bits: 65536 MB would become 0 if narrowed first.
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(mb, kCapMb));
}

Result<std::uint16_t, std::string> launch_memory_mb(std::uint16_t setting_mb, std::int32_t minimum_gb,
                                                    std::uint16_t maximum_mb) {
    std::int64_t gb = std::max(minimum_gb, kLeastMinimumGb);
    std::int64_t needed = gb * 1024;
    // Past this check the minimum fits 16 bits. With a minimum of 4 GB and a maximum of 8192, a
    // setting of 3072 gives 4096 and one of 16384 gives 8192.
    if (needed > maximum_mb)
        return err(fmt::format("Сборке требуется не менее {} ГБ ОЗУ, доступный предел — {:.1f} ГБ", gb,
                               static_cast<float>(maximum_mb) / 1024.0f));
    if (setting_mb < needed) return static_cast<std::uint16_t>(needed);
    return std::min(setting_mb, maximum_mb);
}

}  // namespace qm::system_memory
