#include "platform/platform.hpp"

#include <sys/stat.h>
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

namespace {

constexpr const char* kSelfImage = "/proc/self/exe";

bool same_file(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink(kSelfImage, ec);
    if (ec) return std::nullopt;
    // The kernel keeps the name the program was started under: after a rename over it, the name carries
    // " (deleted)"; after a rename away and a new file in its place, it names that other file.
    if (p.native().ends_with(" (deleted)") || !same_file(kSelfImage, p.c_str())) return std::nullopt;
    return p;
}

bool is_running_image(const std::filesystem::path& path) { return same_file(kSelfImage, path.c_str()); }

void exit_now(int code) { ::_exit(code); }

LauncherBuild launcher_build() { return LauncherBuild::Linux; }

std::string_view update_candidate_extension() { return "new"; }

long process_id() { return static_cast<long>(::getpid()); }

}  // namespace qm::platform
