// The MD5 of a local file, to compare it with the entity tag that the object store or the update server gives
// for a plain upload.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "common/result.hpp"

namespace qm {

// The MD5 of the whole file as 32 lower-case hexadecimal digits, or the error of opening or reading it.
// Streams the file through one fixed buffer, so memory use does not grow with the file; blocks the caller.
Result<std::string, std::error_code> calculate_file_md5(const std::filesystem::path& path);

}  // namespace qm
