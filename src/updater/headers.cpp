/*
 * Reduces raw header texts to values the update check can compare, by string work alone.
 */
#include "updater/headers.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace qm::updater {

std::string normalize_etag(std::string_view value) {
    std::string_view s = text::trim(value);
    if (s.size() >= 2 && s.substr(0, 2) == "W/") s.remove_prefix(2);
    // The order matters for nested quotes: "'AB'" ends as ab, while '"AB"' loses only the single
    // quotes and keeps the double ones.
    for (char quote : {'"', '\''}) {
        while (!s.empty() && s.front() == quote) s.remove_prefix(1);
        while (!s.empty() && s.back() == quote) s.remove_suffix(1);
    }
    return text::to_lower_ascii(s);
}

bool is_readable_header(std::string_view value) {
    // An empty value passes, so callers must test for emptiness themselves.
    return std::all_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return c == '\t' || (u >= 0x20 && u <= 0x7E);
    });
}

std::uint64_t read_content_length(std::optional<std::string_view> value) {
    if (!value || !is_readable_header(*value)) return 0;
    return text::size_or_zero(*value);
}

}  // namespace qm::updater
