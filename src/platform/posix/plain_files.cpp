/*
 * Copies a file over an existing target and opens files for binary reading, reporting failure by
 * error code or null pointer.
 */
#include "platform/plain_files.hpp"

namespace qm::platform {

std::error_code copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return ec;
}

std::FILE* open_for_reading(const std::filesystem::path& file) { return std::fopen(file.c_str(), "rb"); }

}  // namespace qm::platform
