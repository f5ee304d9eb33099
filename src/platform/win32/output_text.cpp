#include "platform/output_text.hpp"

#include <climits>

#include "common/text.hpp"
#include "platform/win32/win32_support.hpp"

namespace qm::platform {

std::string decode_output_line(std::string_view bytes) {
    // UTF-8 never goes through the code page, which would turn it into mojibake.
    if (text::is_valid_utf8(bytes)) return std::string(bytes);
    if (bytes.size() <= static_cast<std::size_t>(INT_MAX)) {
        const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        if (n > 0) {
            std::wstring wide(static_cast<std::size_t>(n), L'\0');
            const int m = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
            // The UTF-8 conversion puts U+FFFD for an unpaired surrogate.
            if (m > 0) return win32::narrow(std::wstring_view(wide.data(), static_cast<std::size_t>(m)));
        }
    }
    return text::sanitize_utf8(bytes);
}

}  // namespace qm::platform
