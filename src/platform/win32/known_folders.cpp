// The known folders of the shell: the roaming and the local application data. The cache is the local one too,
// as Windows has no folder of its own for caches.
#include "platform/known_folders.hpp"

#include "platform/platform.hpp"
#include "platform/win32/win32_support.hpp"

#include <shlobj.h>

namespace qm::platform {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<fs::path> folder;
    if (SUCCEEDED(hr) && path && *path) folder = fs::path(path);
    ::CoTaskMemFree(path);
    if (folder && !folder->is_absolute()) return std::nullopt;
    return folder;
}

}  // namespace

std::optional<fs::path> roaming_app_data_dir() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<fs::path> local_app_data_dir() { return known_folder(FOLDERID_LocalAppData); }

std::optional<fs::path> user_cache_dir() { return known_folder(FOLDERID_LocalAppData); }

// The user's profile folder ("C:\\Users\\<name>"), which "~" in a typed game folder names.
std::optional<fs::path> home_dir() { return known_folder(FOLDERID_Profile); }

// Without APPDATA and USERPROFILE the data folder is relative to the working folder: no further fallback.
std::optional<fs::path> profile_fallback_dir() { return std::nullopt; }

}  // namespace qm::platform
