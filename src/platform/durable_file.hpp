// Writing a file so that its bytes are on the disk before it is renamed into place.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace qm::platform {

// Creates or truncates the file, writes every byte, flushes it to the disk and closes it. On a failure the
// file is closed (and left for the caller to remove) and the first error is given back; success is an empty code.
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qm::platform
