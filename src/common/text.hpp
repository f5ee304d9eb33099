// UTF-8 text helpers shared by every module: Unicode-aware trimming and case of the first letter,
// decoding with replacement of invalid bytes, and small ASCII helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::text {

// True for the characters of Unicode's White_Space property.
bool is_unicode_space(char32_t c);

// Trims Unicode white space at both ends (or one end). Invalid bytes are kept as they are.
std::string_view trim(std::string_view s);

// An unsigned decimal with an optional leading "+", as sizes come in headers and listings; anything else (a
// space, a sign, a value beyond 64 bits) gives 0.
std::uint64_t size_or_zero(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Trims ASCII white space (space, tab, CR, LF, FF, VT) at both ends.
std::string_view trim_ascii(std::string_view s);

// The text with its first character upper-cased ("ёлка" → "Ёлка"); the rest is unchanged.
std::string capitalize_first(std::string_view s);

// Simple (one-to-one) upper and lower case mapping of one code point; covers Latin, Greek, Cyrillic
// and Armenian, which is what the launcher's texts hold.
char32_t to_upper(char32_t c);
char32_t to_lower(char32_t c);

// The full case mappings of a whole text: the one-to-one mappings above, with the characters whose other case
// is more than one character expanded ("ß" → "SS", "İ" → "i̇"). Invalid bytes become U+FFFD.
std::string to_upper_full(std::string_view s);
std::string to_lower_full(std::string_view s);
// Appends the full upper case of one character.
void append_upper_full(std::string& out, char32_t c);

std::string to_lower_ascii(std::string_view s);
std::string to_upper_ascii(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);

bool is_valid_utf8(std::string_view s);

// One step of a UTF-8 decoder: the code point at byte `i` (which must be inside `s`) and its length in
// bytes, or U+FFFD with the length of the maximal invalid subpart, as the WHATWG decoder replaces it. Stepping
// by `len` from 0 visits exactly the characters that `decode_utf8` yields.
struct Decoded {
    char32_t cp;
    std::size_t len;
    bool valid;
};
Decoded decode_at(std::string_view s, std::size_t i);

// Decodes UTF-8, every invalid sequence giving U+FFFD (as the WHATWG decoder does).
std::u32string decode_utf8(std::string_view s);
// The same text re-encoded: valid UTF-8 with invalid bytes replaced by U+FFFD.
std::string sanitize_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view s);

// The lines from `first` to `last` as one text, a line feed between two and none at the end.
template <class Iterator>
std::string join_lines(Iterator first, Iterator last) {
    std::size_t size = 0;
    for (auto it = first; it != last; ++it) size += std::string_view(*it).size() + 1;
    std::string text;
    text.reserve(size);
    for (auto it = first; it != last; ++it) {
        if (it != first) text += '\n';
        text += std::string_view(*it);
    }
    return text;
}
template <class Lines>
std::string join_lines(const Lines& lines) {
    return join_lines(std::begin(lines), std::end(lines));
}

// Splits at every occurrence of the separator (empty pieces kept).
std::vector<std::string_view> split(std::string_view s, char sep);

std::string to_hex_lower(const unsigned char* data, std::size_t len);

}  // namespace qm::text
