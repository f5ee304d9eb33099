// The account records: the answer of sign-in and token refresh with the player's profile, and the three request
// bodies of sign-in, refresh and sign-out. Tokens and passwords are secrets: the debug forms below hide them.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace qm::api {

struct Profile {
    std::string id;
    std::string name;
    std::optional<std::string> head_url;
    std::optional<std::string> skin_url;
    std::optional<std::string> privilege;

    bool operator==(const Profile&) const = default;
};

struct AuthResponse {
    std::string access_token;
    std::string refresh_token;
    std::string client_token;
    std::string access_token_expires_at;
    std::string refresh_token_expires_at;
    Profile profile;

    bool operator==(const AuthResponse&) const = default;
};

struct LoginRequest {
    std::string username;
    std::string password;
    std::string client_token;
};

struct RefreshRequest {
    std::string refresh_token;
    std::string client_token;
};

struct LogoutRequest {
    std::string refresh_token;
};

// Debug forms with the access and refresh tokens and the password replaced by "<hidden>".
std::ostream& operator<<(std::ostream& os, const Profile& p);
std::ostream& operator<<(std::ostream& os, const AuthResponse& a);
std::ostream& operator<<(std::ostream& os, const LoginRequest& r);
std::ostream& operator<<(std::ostream& os, const RefreshRequest& r);
std::ostream& operator<<(std::ostream& os, const LogoutRequest& r);

}  // namespace qm::api
