#include "platform/known_folders.hpp"

#include "platform/platform.hpp"

namespace qm::platform {

namespace {

namespace fs = std::filesystem;

// The XDG rule: a variable that is unset, empty or relative is ignored and the folder below the home is used.
std::optional<fs::path> xdg_dir(const char* variable, const fs::path& below_home) {
    if (auto v = env(variable); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v);
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / below_home;
}

}  // namespace

std::optional<fs::path> roaming_app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", fs::path(".local") / "share"); }

std::optional<fs::path> user_cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<fs::path> home_dir() {
    auto home = env("HOME");
    if (!home || home->empty() || !fs::path(*home).is_absolute()) return std::nullopt;
    return fs::path(*home);
}

std::optional<fs::path> profile_fallback_dir() {
    auto home = env("HOME");
    if (!home) return std::nullopt;
    return fs::path(*home);
}

}  // namespace qm::platform
