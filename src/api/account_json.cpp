/*
 * Converts the account records in both directions: requests become the text of a body, and parsed
 * answers become records. Each reader takes its members one after another without checking in
 * between, and `finish` then gives either the record or the error.
 */
#include "api/account_json.hpp"

namespace qm::api {

// Unlike the stream forms, this text holds the real password, so it should not be printed.
std::string to_json(const LoginRequest& r) {
    json::Ordered o;
    o["username"] = r.username;
    o["password"] = r.password;
    o["clientToken"] = r.client_token;
    return json::compact(o);
}

std::string to_json(const RefreshRequest& r) {
    json::Ordered o;
    o["refreshToken"] = r.refresh_token;
    o["clientToken"] = r.client_token;
    return json::compact(o);
}

std::string to_json(const LogoutRequest& r) {
    json::Ordered o;
    o["refreshToken"] = r.refresh_token;
    return json::compact(o);
}

}  // namespace qm::api

namespace qm::json {

using std::string;

Result<api::Profile, Error> Decode<api::Profile>::read(const Value& v) {
    Record r(v, "struct Profile");
    api::Profile x;
    x.id = r.required<string>("id");
    x.name = r.required<string>("name");
    x.head_url = r.optional<string>("headUrl");
    x.skin_url = r.optional<string>("skinUrl");
    x.privilege = r.optional<string>("privilege");
    return r.finish(std::move(x));
}

Result<api::AuthResponse, Error> Decode<api::AuthResponse>::read(const Value& v) {
    Record r(v, "struct AuthResponse");
    api::AuthResponse x;
    x.access_token = r.required<string>("accessToken");
    x.refresh_token = r.required<string>("refreshToken");
    x.client_token = r.required<string>("clientToken");
    x.access_token_expires_at = r.required<string>("accessTokenExpiresAt");
    x.refresh_token_expires_at = r.required<string>("refreshTokenExpiresAt");
    // The profile is required as a whole, though its two addresses and the privilege may be
    // absent.
    x.profile = r.required<api::Profile>("profile");
    return r.finish(std::move(x));
}

}  // namespace qm::json
