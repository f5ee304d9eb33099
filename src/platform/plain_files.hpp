// Plain file operations whose standard forms do not serve on every system.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qm::platform {

// The content of `from` (a link is followed) replaces what `to` holds, or `to` is created. libstdc++ on
// Windows refuses to copy over an existing file even when told to overwrite ("File exists"), so the copy goes
// through the system there.
std::error_code copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// A C stream reading the file in binary, or null (errno set). The path is handed to the system as it is
// (UTF-16 on Windows, where fopen would take the ANSI code page).
std::FILE* open_for_reading(const std::filesystem::path& file);

}  // namespace qm::platform
