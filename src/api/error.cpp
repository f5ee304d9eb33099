#include "api/error.hpp"

#include <array>
#include <ostream>

#include "common/text.hpp"

namespace qm::api {

namespace {

// Characters whose upper case is more than one character (the unconditional entries of Unicode's special
// casing); every other character goes through the one-to-one mapping.
struct Expansion {
    char32_t lower;
    std::string_view upper;
};
constexpr std::array kExpansions = {
    Expansion{U'\u00DF', "SS"},           Expansion{U'\u0149', "\u02BCN"},      Expansion{U'\u01F0', "J\u030C"},
    Expansion{U'\u0390', "\u0399\u0308\u0301"}, Expansion{U'\u03B0', "\u03A5\u0308\u0301"},
    Expansion{U'\u0587', "\u0535\u0552"}, Expansion{U'\u1E96', "H\u0331"},      Expansion{U'\u1E97', "T\u0308"},
    Expansion{U'\u1E98', "W\u030A"},      Expansion{U'\u1E99', "Y\u030A"},      Expansion{U'\u1E9A', "A\u02BE"},
    Expansion{U'\uFB00', "FF"},           Expansion{U'\uFB01', "FI"},           Expansion{U'\uFB02', "FL"},
    Expansion{U'\uFB03', "FFI"},          Expansion{U'\uFB04', "FFL"},          Expansion{U'\uFB05', "ST"},
    Expansion{U'\uFB06', "ST"},           Expansion{U'\uFB13', "\u0544\u0546"}, Expansion{U'\uFB14', "\u0544\u0535"},
    Expansion{U'\uFB15', "\u0544\u053B"}, Expansion{U'\uFB16', "\u054E\u0546"}, Expansion{U'\uFB17', "\u0544\u053D"},
};

// Full lower case: the one-to-one mapping, except for the capital I with dot above, which becomes "i̇".
std::string to_lower_full(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : text::decode_utf8(s)) {
        if (c == U'\u0130') out += "i\u0307";
        else text::append_utf8(out, text::to_lower(c));
    }
    return out;
}

constexpr std::array<std::string_view, 7> kTechnicalMarkers = {
    "internal server error", "exception", "nullpointer", "sql", "connection refused", "bad gateway",
    "gateway time-out"};

}  // namespace

std::string capitalize_first(std::string_view input) {
    std::string_view s = text::trim(input);
    if (s.empty()) return {};
    auto first = text::decode_utf8(s.substr(0, std::min<std::size_t>(4, s.size())));
    for (const auto& e : kExpansions) {
        if (first.empty() || first[0] != e.lower) continue;
        std::string head;
        text::append_utf8(head, e.lower);
        if (s.substr(0, head.size()) == head) return std::string(e.upper) + std::string(s.substr(head.size()));
    }
    return text::capitalize_first(s);
}

ApiError ApiError::from_rejected(std::string_view message) {
    std::string_view trimmed = text::trim(message);
    if (trimmed.empty()) return connection();
    std::string lower = to_lower_full(trimmed);
    if (lower == to_lower_full(kConnectionErrorText)) return connection();
    for (auto marker : kTechnicalMarkers)
        if (lower.find(marker) != std::string::npos) return connection();
    return rejected(capitalize_first(trimmed));
}

std::string ApiError::text() const { return is_connection() ? std::string(kConnectionErrorText) : message; }

std::ostream& operator<<(std::ostream& os, const ApiError& e) { return os << e.text(); }

}  // namespace qm::api
