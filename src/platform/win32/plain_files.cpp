/*
 * Copies and opens files through wide-character calls, so names outside the ANSI code page work.
 */
#include "platform/plain_files.hpp"

#include "platform/win32/win32_support.hpp"

namespace qm::platform {

std::error_code copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // FALSE lets the copy replace an existing target.
    if (!::CopyFileW(win32::wide_path(from).c_str(), win32::wide_path(to).c_str(), FALSE)) return win32::last_error_code();
    return {};
}

std::FILE* open_for_reading(const std::filesystem::path& file) { return ::_wfopen(win32::wide_path(file).c_str(), L"rb"); }

}  // namespace qm::platform
