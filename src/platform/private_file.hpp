// Files and folders of the data folder that hold what only the user may read: settings with the client token,
// the session with the player's name, logs. Here new files get mode 0600 and new folders 0700; on Windows the
// user's profile folders are private already.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qm::platform {

// Opens the file for writing, emptied or (with `append`) at its end. A missing file is created readable by the
// user alone, and an existing one is narrowed to that. Null with errno set on failure.
std::FILE* open_private_file(const std::filesystem::path& path, bool append = false);

// Makes the folder with its missing parents, each new one open to the user alone; folders that exist keep
// their modes.
std::error_code create_private_folders(const std::filesystem::path& folder);

}  // namespace qm::platform
