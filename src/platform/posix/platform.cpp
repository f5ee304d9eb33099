#include "platform/platform.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace qm::platform {

std::string_view platform_word() { return "linux"; }
char path_list_separator() { return ':'; }
std::string_view java_executable_name() { return "java"; }
std::string_view native_library_suffix() { return ".so"; }

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

bool desktop_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
}

long process_id() { return static_cast<long>(::getpid()); }

}  // namespace qm::platform
