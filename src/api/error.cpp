/*
 * Decides how much of a server's message the player gets to see. from_rejected trims it and
 * compares a lower-cased copy with the generic text and the technical markers; a blank or matching
 * message becomes the connection error, and what remains is kept with its first letter raised.
 */
#include "api/error.hpp"

#include <array>
#include <ostream>

#include "common/text.hpp"

namespace qm::api {

namespace {

// Must be written in lower case, as they are searched in lower-cased text, and anywhere in it:
// "sql" also matches "MySQL".
constexpr std::array<std::string_view, 7> kTechnicalMarkers = {
    "internal server error", "exception", "nullpointer", "sql", "connection refused", "bad gateway",
    "gateway time-out"};

}  // namespace

std::string capitalize_first(std::string_view input) {
    std::string_view s = text::trim(input);
    if (s.empty()) return {};
    auto first = text::decode_at(s, 0);
    // A first character that cannot be decoded has no upper case: the trimmed text is returned as
    // it is.
    if (!first.valid) return std::string(s);
    std::string out;
    text::append_upper_full(out, first.cp);
    out.append(s.substr(first.len));
    return out;
}

ApiError ApiError::from_rejected(std::string_view message) {
    std::string_view trimmed = text::trim(message);
    if (trimmed.empty()) return connection();
    std::string lower = text::to_lower_full(trimmed);
    if (lower == text::to_lower_full(kConnectionErrorText)) return connection();
    for (auto marker : kTechnicalMarkers)
        if (lower.find(marker) != std::string::npos) return connection();
    return rejected(capitalize_first(trimmed));
}

std::string ApiError::text() const { return is_connection() ? std::string(kConnectionErrorText) : message; }

std::ostream& operator<<(std::ostream& os, const ApiError& e) { return os << e.text(); }

}  // namespace qm::api
