// The per-user folders that the operating system names for application data. On Windows these are the known
// folders of the roaming and the local application data; here they are the XDG configuration and data folders.
#pragma once

#include <filesystem>
#include <optional>

namespace qm::platform {

// The user's roaming application data: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config;
// nothing when neither can be resolved.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The user's local application data: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share;
// nothing when neither can be resolved.
std::optional<std::filesystem::path> local_app_data_dir();

// The user's cache: $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; nothing when neither can be
// resolved.
std::optional<std::filesystem::path> user_cache_dir();

// The user's home folder: $HOME when it is an absolute path, nothing otherwise; on Windows the profile folder.
std::optional<std::filesystem::path> home_dir();

// The folder that holds the launcher's data folder when neither APPDATA nor USERPROFILE is set: $HOME here
// (an empty value counts as set and contributes nothing); nothing when it is unset.
std::optional<std::filesystem::path> profile_fallback_dir();

}  // namespace qm::platform
