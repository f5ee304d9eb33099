/*
 * Reduces storage entity tags to bare lower-case text and tells whether a tag has the form of an
 * MD5 digest. `clean_s3_etag` returns a clean tag unchanged; otherwise it strips the weak prefix,
 * then escaped and plain quotes, then junk at the edges. The functions keep no state between
 * calls.
 */
#include "common/etag.hpp"

#include <array>

#include "common/text.hpp"

namespace qm {
namespace {

// Removes every occurrence of `needle` in one left-to-right pass (what is left is not searched again).
std::string remove_all(std::string_view s, std::string_view needle) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        auto hit = s.find(needle, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        pos = hit + needle.size();
    }
    out.append(s.substr(pos));
    return out;
}

bool is_edge_junk(char c) { return c == '"' || c == '\'' || c == '/' || c == '\\'; }

// Trims white space, quotes, apostrophes and slashes at both ends, in any mix.
std::string_view trim_edges(std::string_view s) {
    // One round can uncover more junk: in `/ /a` the first slash hides a space and another slash,
    // so rounds repeat until the length stays the same.
    while (true) {
        auto before = s.size();
        s = text::trim(s);
        while (!s.empty() && is_edge_junk(s.front())) s.remove_prefix(1);
        while (!s.empty() && is_edge_junk(s.back())) s.remove_suffix(1);
        if (s.size() == before) return s;
    }
}

}  // namespace

// An empty tag passes, and so does `ab-2`; an upper-case letter fails.
bool is_clean_s3_etag(std::string_view tag) {
    for (char c : tag)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-')) return false;
    return true;
}

std::string clean_s3_etag(std::string_view raw) {
    if (is_clean_s3_etag(raw)) return std::string(raw);
    std::string_view s = text::trim(raw);
    // `W/&quot;AB&quot;` loses its prefix here, then both escaped quotes, and ends as `ab`.
    if (text::starts_with(s, "W/") || text::starts_with(s, "w/")) s.remove_prefix(2);

    static constexpr std::array<std::string_view, 8> escaped_quotes{
        "&quot;", "&#34;", "&#x22;", "&#X22;", "&amp;quot;", "&amp;#34;", "&amp;#x22;", "&amp;#X22;"};
    std::string t(s);
    for (auto form : escaped_quotes) t = remove_all(t, form);

    std::string unquoted;
    unquoted.reserve(t.size());
    for (char c : t) {
        if (c != '"' && c != '\'') unquoted.push_back(c);
    }
    return text::to_lower_ascii(trim_edges(unquoted));
}

// Takes exactly 32 hex digits in either case; a dash fails here, though `is_clean_s3_etag` accepts
// it.
bool is_plain_md5(std::string_view cleaned) {
    if (cleaned.size() != 32) return false;
    for (char c : cleaned) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace qm
