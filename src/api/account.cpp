/*
 * Writes the account records as readable text, one operator per record, with the form of a sign-in
 * answer ending in that of its profile. Fields are listed by hand, so a new one stays out of the
 * text until it is added here, and a secret one needs the same fixed mark.
 */
#include "api/account.hpp"

#include <ostream>

namespace qm::api {

namespace {

// Starts with a comma, so another field must come before it. An absent value prints as a bare
// none, a present one in quotes, even when empty.
void optional_field(std::ostream& os, const char* name, const std::optional<std::string>& v) {
    os << ", " << name << ": ";
    if (v) os << '"' << *v << '"';
    else os << "none";
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Profile& p) {
    os << "Profile { id: \"" << p.id << "\", name: \"" << p.name << '"';
    optional_field(os, "head_url", p.head_url);
    optional_field(os, "skin_url", p.skin_url);
    optional_field(os, "privilege", p.privilege);
    return os << " }";
}

std::ostream& operator<<(std::ostream& os, const AuthResponse& a) {
    return os << "AuthResponse { access_token: <hidden>, refresh_token: <hidden>, client_token: \"" << a.client_token
              << "\", access_token_expires_at: \"" << a.access_token_expires_at << "\", refresh_token_expires_at: \""
              << a.refresh_token_expires_at << "\", profile: " << a.profile << " }";
}

std::ostream& operator<<(std::ostream& os, const LoginRequest& r) {
    return os << "LoginRequest { username: \"" << r.username << "\", password: <hidden>, client_token: \""
              << r.client_token << "\" }";
}

std::ostream& operator<<(std::ostream& os, const RefreshRequest& r) {
    return os << "RefreshRequest { refresh_token: <hidden>, client_token: \"" << r.client_token << "\" }";
}

std::ostream& operator<<(std::ostream& os, const LogoutRequest&) {
    return os << "LogoutRequest { refresh_token: <hidden> }";
}

}  // namespace qm::api
