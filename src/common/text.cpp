/*
 * Reads and rewrites UTF-8 text, with one decoder step, `decode_at`, judging what is a character
 * and what is a broken sequence. The functions that walk text advance by the length it returns,
 * which is at least 1 even for bad bytes, so their loops end. Changed text is written back through
 * `append_utf8`, which refuses what UTF-8 cannot hold. Case mapping has two layers: one code point
 * to one, and above it the whole-text forms, which look for longer results first. Trimming and
 * splitting return views into the caller's text, which must outlive them.
 */
#include "common/text.hpp"

#include <algorithm>
#include <limits>

namespace qm::text {

// The lead byte fixes how many bytes follow and narrows the range of the second one. That
// narrowing alone keeps out overlong forms, surrogates and values above U+10FFFF, so the finished
// code point needs no check.
Decoded decode_at(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return {c, 1, true};
    std::size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only spell ASCII in two bytes. For D1 91 the lead
    // gives 0x11, and (0x11 << 6) | 0x11 is 0x451, "ё".
    if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) {
        need = 2; cp = c & 0x0F;
        // After E0, a second byte below A0 would spell a value under 0x800, which two bytes can
        // hold.
        if (c == 0xE0) lo = 0xA0;
        // After ED, a second byte from A0 up would give the surrogates, U+D800 to U+DFFF.
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3; cp = c & 0x07;
        // The same two limits for four bytes: F0 needs 90 or more to reach U+10000, and F4 at most
        // 8F to stay within U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {0xFFFD, 1, false};
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        // Text that ends inside a character gives one replacement for the whole stump: E2 82 at
        // the end has length 2.
        if (i + k >= s.size()) return {0xFFFD, k, false};
        unsigned char d = b(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        // The byte that does not fit is not counted, so the next step reads it afresh: E2 41 gives
        // U+FFFD of length 1, then "A".
        if (d < l || d > h) return {0xFFFD, k, false};
        cp = (cp << 6) | (d & 0x3F);
    }
    return {cp, need + 1, true};
}

namespace {

// Length of the valid code point that ends at `end` (exclusive), or 0 when none does.
std::size_t last_char_len(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
        auto d = decode_at(s, end - len);
        // Both tests matter: the decoder sees the whole of `s`, so a character starting here may
        // end before or after `end`, and only one that fills the gap exactly counts.
        if (d.valid && d.len == len) return len;
        if (len == 1 && static_cast<unsigned char>(s[end - 1]) < 0x80) return 1;
    }
    return 0;
}

}  // namespace

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto d = decode_at(s, i);
        if (!d.valid || !is_unicode_space(d.cp)) break;
        i += d.len;
    }
    return s.substr(i);
}

// Works backwards by whole characters. In 61 C2 A0 the lone A0 is not valid, but C2 A0 is a
// no-break space, so `end` goes from 3 to 1 and "a" stays.
std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        std::size_t len = last_char_len(s, end);
        if (len == 0) break;
        auto d = decode_at(s, end - len);
        if (!is_unicode_space(d.cp)) break;
        end -= len;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string_view trim_ascii(std::string_view s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return s;
}

// The order of the tests matters: single exceptions must return before the general rule of their
// block, which would otherwise send them to an unrelated letter.
char32_t to_upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    // F7 is the division sign; subtracting 32 would turn it into the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    // Latin Extended-A: pairs (upper even, lower odd) with two odd-first stretches.
    if (c >= 0x100 && c <= 0x17F) {
        // In these stretches the capital is the odd one: 0x13A goes to 0x139, while elsewhere in
        // the block 0x101 goes to 0x100.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131) return 'I';
        if (c == 0x17F) return 'S';
        // Neither has a capital of one character. The parity rule below would turn 0x149 into
        // 0x148, a different letter.
        if (c == 0x138 || c == 0x149) return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    // Greek
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    // The final sigma shares its capital with the ordinary one, so lowering that capital gives
    // 0x3C3, not this character again.
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    // Cyrillic
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    // The second row of small letters lies 80 above its capitals: "ё" 0x451 goes to "Ё" 0x401.
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c % 2 == 1) ? c - 1 : c;
    // Parity is reversed here, since the capitals start at the odd 0x4C1; the small partner of
    // 0x4C0 lies apart at 0x4CF and has its own line.
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x4CF) return 0x4C0;
    // Armenian
    if (c >= 0x561 && c <= 0x586) return c - 48;
    return c;
}

char32_t to_lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x130) return 'i';
        // Already lower case. The parity rule below would move 0x138 to 0x139, a capital of
        // another letter.
        if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    // 0x3A2 is an unassigned gap among the capitals; adding 32 to it would give the final sigma.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c % 2 == 0) ? c + 1 : c;
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x531 && c <= 0x556) return c + 48;
    return c;
}

namespace {

// Characters whose upper case is more than one character (the unconditional entries of Unicode's special
// casing); every other character goes through the one-to-one mapping.
struct Expansion {
    char32_t lower;
    std::string_view upper;
};
// `upper` is appended byte for byte, so these literals have to be compiled as UTF-8.
constexpr Expansion kUpperExpansions[] = {
    {U'\u00DF', "SS"},           {U'\u0149', "\u02BCN"},      {U'\u01F0', "J\u030C"},
    {U'\u0390', "\u0399\u0308\u0301"}, {U'\u03B0', "\u03A5\u0308\u0301"},
    {U'\u0587', "\u0535\u0552"}, {U'\u1E96', "H\u0331"},      {U'\u1E97', "T\u0308"},
    {U'\u1E98', "W\u030A"},      {U'\u1E99', "Y\u030A"},      {U'\u1E9A', "A\u02BE"},
    {U'\uFB00', "FF"},           {U'\uFB01', "FI"},           {U'\uFB02', "FL"},
    {U'\uFB03', "FFI"},          {U'\uFB04', "FFL"},          {U'\uFB05', "ST"},
    {U'\uFB06', "ST"},           {U'\uFB13', "\u0544\u0546"}, {U'\uFB14', "\u0544\u0535"},
    {U'\uFB15', "\u0544\u053B"}, {U'\uFB16', "\u054E\u0546"}, {U'\uFB17', "\u0544\u053D"},
};

// Each character of the text through `map`, ASCII without decoding.
template <class Map>
std::string map_full(std::string_view s, Map map) {
    std::string out;
    // Only a first guess: the result may be longer than the source, as when one invalid byte
    // becomes the three bytes of U+FFFD.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < 0x80) {
            map(out, static_cast<char32_t>(byte));
            ++i;
            continue;
        }
        auto d = decode_at(s, i);
        map(out, d.cp);
        i += d.len;
    }
    return out;
}

}  // namespace

void append_upper_full(std::string& out, char32_t c) {
    // 0xDF is the smallest character in the table, so ASCII and the rest below it skip the search.
    if (c >= 0xDF)
        for (const auto& e : kUpperExpansions)
            if (e.lower == c) {
                out += e.upper;
                return;
            }
    append_utf8(out, to_upper(c));
}

std::string to_upper_full(std::string_view s) { return map_full(s, append_upper_full); }

std::string to_lower_full(std::string_view s) {
    // Full lower case differs from the one-to-one mapping only for the capital I with dot above.
    return map_full(s, [](std::string& out, char32_t c) {
        if (c < 0x80) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        else if (c == U'\u0130') out += "i\u0307";
        else append_utf8(out, to_lower(c));
    });
}

// Uses the one-to-one mapping, so a leading "ß" stays as it is. Text that starts with an invalid
// byte comes back unchanged, not repaired.
std::string capitalize_first(std::string_view s) {
    if (s.empty()) return {};
    auto d = decode_at(s, 0);
    if (!d.valid) return std::string(s);
    std::string out;
    out.reserve(s.size() + 1);
    append_utf8(out, to_upper(d.cp));
    out.append(s.substr(d.len));
    return out;
}

// Bytes of multi-byte characters lie outside A to Z, so non-ASCII text passes through intact and
// the length never changes.
std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string to_upper_ascii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// `substr` cuts at the end of the text, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
    // The size test must come first: without it the subtraction would wrap round and `substr`
    // would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        auto d = decode_at(s, i);
        if (!d.valid) return false;
        i += d.len;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF have no UTF-8 form; replacing them here keeps whatever
    // is appended valid.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // Six bits go into each following byte: 0x20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto d = decode_at(s, i);
        out.push_back(d.cp);
        i += d.len;
    }
    return out;
}

std::string sanitize_utf8(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        auto d = decode_at(s, i);
        // Valid characters are copied as bytes; each invalid stretch that the decoder reports
        // becomes one U+FFFD.
        if (d.valid) out.append(s.substr(i, d.len));
        else append_utf8(out, 0xFFFD);
        i += d.len;
    }
    return out;
}

std::string encode_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

// There is one piece more than there are separators: "a,,b," gives "a", "", "b" and "", and an
// empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string to_hex_lower(const unsigned char* data, std::size_t len) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(len * 2, '0');
    for (std::size_t i = 0; i < len; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0xF];
    }
    return out;
}

// The caller cannot tell a real 0 from text that was refused.
std::uint64_t size_or_zero(std::string_view s) {
    // Only one plus is taken off: "++5" fails at the second one, and a lone "+" is left empty.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the product could wrap unnoticed. With v at
        // 1844674407370955161 a last digit 5 still fits, giving the largest value, and 6 is
        // refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        v = v * 10 + digit;
    }
    return v;
}

}  // namespace qm::text
