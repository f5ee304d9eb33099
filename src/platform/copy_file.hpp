// A file copied over another: the content of `from` (a link is followed) replaces what `to` holds, or `to` is
// created. libstdc++ on Windows refuses to copy over an existing file even when told to overwrite ("File
// exists"), so the copy goes through the system there.
#pragma once

#include <filesystem>
#include <system_error>

namespace qm::platform {

std::error_code copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qm::platform
