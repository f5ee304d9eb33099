// The error of every back-end call and the text rules that decide what of a server's message the player sees.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace qm::api {

// The text of the generic error: every technical failure is shown as this one text.
inline constexpr std::string_view kConnectionErrorText = "Ошибка соединения с сервером";

struct ApiError {
    enum class Kind { Connection, Rejected };

    Kind kind = Kind::Connection;
    std::string message;  // Rejected: the server's message meant for the player, trimmed and capitalised

    static ApiError connection() { return {}; }
    static ApiError rejected(std::string message) { return {Kind::Rejected, std::move(message)}; }
    // The error a failed envelope's "message" gives: Connection for an empty, generic or technical-looking text,
    // otherwise Rejected with the text trimmed and its first letter upper-cased.
    static ApiError from_rejected(std::string_view message);

    bool is_connection() const { return kind == Kind::Connection; }
    // The display form: the generic text, or the server's message.
    std::string text() const;

    bool operator==(const ApiError&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ApiError& e);

// The text trimmed of Unicode white space with its first character upper-cased by the full mapping
// ("ß" gives "SS"); the rest is unchanged. An empty or blank text gives "".
std::string capitalize_first(std::string_view text);

}  // namespace qm::api
