/*
 * Works out folder paths by joining fixed names to what the environment and the platform report.
 * The root comes from a chain of fallbacks whose last step is a relative path, so there is one in
 * every case.
 */
#include "main/data_dir.hpp"

#include "common/paths.hpp"
#include "platform/known_folders.hpp"
#include "platform/platform.hpp"

namespace qm::config {

namespace fs = std::filesystem;

fs::path default_root_dir() {
    const fs::path name = ".quillmarsh";
    // With APPDATA set but empty the result is the relative ".quillmarsh", and USERPROFILE is not
    // consulted.
    if (auto appdata = platform::env("APPDATA")) return paths::from_utf8(*appdata) / name;
    if (auto profile = platform::env("USERPROFILE")) return paths::from_utf8(*profile) / "AppData" / "Roaming" / name;
    if (auto home = platform::profile_fallback_dir()) return *home / name;
    return name;
}

std::optional<ProjectDirs> project_dirs() {
    auto roaming = platform::roaming_app_data_dir();
    auto local = platform::local_app_data_dir();
    // Both folders or neither, so a holder of ProjectDirs need not ask which was found.
    if (!roaming || !local) return std::nullopt;
    const fs::path project = fs::path("QuillMarsh") / "QuillMarsh Launcher";
    return ProjectDirs{*roaming / project / "config", *local / project / "data"};
}

DataFolders DataFolders::from_environment() { return {default_root_dir(), project_dirs(), platform::home_dir()}; }

DataFolders DataFolders::inside(const fs::path& root) {
    return {root / ".quillmarsh", ProjectDirs{root / "legacy" / "config", root / "legacy" / "data"}, root / "home"};
}

}  // namespace qm::config
