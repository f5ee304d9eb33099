/*
 * Measures RAM from two kernel sources: the installed amount is the number of memory blocks listed
 * in sysfs times the size of one block, while the other total comes from sysinfo. The first result
 * is in KiB and the second in bytes. A source that can't be read, or that reports nothing, gives
 * an error text.
 */
#include "platform/memory.hpp"

#include <sys/sysinfo.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

// The size of one memory block: a hexadecimal number without "0x" in block_size_bytes.
std::uint64_t block_size(const fs::path& root) {
    std::ifstream in(root / "block_size_bytes");
    std::string text;
    if (!(in >> text)) return 0;
    std::uint64_t size = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        // Past UINT64_MAX >> 4 the next shift would lose the top bits, so the number counts as
        // unreadable; 0 tells the caller so.
        if (digit < 0 || size > (UINT64_MAX >> 4)) return 0;
        // Each digit adds four bits: "8000000" becomes 134217728, which is 128 MiB.
        size = (size << 4) | static_cast<std::uint64_t>(digit);
    }
    return size;
}

}  // namespace

Result<std::uint64_t, std::string> installed_memory_kib() {
    // Every present block counts, online or not, as every installed module does on Windows.
    const fs::path root = "/sys/devices/system/memory";
    std::uint64_t size = block_size(root);
    if (size == 0) return err(std::string("memory blocks are not reported by the kernel"));
    std::error_code ec;
    std::uint64_t blocks = 0;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string_view name = it->path().filename().native();
        if (name.size() > 6 && name.substr(0, 6) == "memory" &&
            name.find_first_not_of("0123456789", 6) == std::string_view::npos)
            ++blocks;
    }
    // A listing that breaks off midway would give too small an amount.
    if (ec) return err(ec.message());
    if (blocks == 0) return err(std::string("memory blocks are not reported by the kernel"));
    // With 128 MiB blocks each one adds 131072 KiB, so 64 blocks give 8388608.
    return blocks * (size / 1024);
}

Result<std::uint64_t, std::string> total_physical_memory_bytes() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return err(std::string(std::strerror(errno)));
    // totalram counts units of mem_unit bytes.
    std::uint64_t total = static_cast<std::uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1);
    if (total == 0) return err(std::string(std::strerror(ENODATA)));
    return total;
}

}  // namespace qm::platform
