// The JSON forms of the account records: the readers of the sign-in answer and the request bodies the client
// sends. Only the client's exchange needs them: code that holds the records includes api/account.hpp alone.
#pragma once

#include <string>

#include "api/account.hpp"
#include "common/json.hpp"

namespace qm::api {

// The request bodies as sent: compact JSON, all members, in this fixed order.
std::string to_json(const LoginRequest& r);    // {"username":…,"password":…,"clientToken":…}
std::string to_json(const RefreshRequest& r);  // {"refreshToken":…,"clientToken":…}
std::string to_json(const LogoutRequest& r);   // {"refreshToken":…}

}  // namespace qm::api

namespace qm::json {
template <>
struct Decode<api::Profile> {
    static Result<api::Profile, Error> read(const Value& v);
};
template <>
struct Decode<api::AuthResponse> {
    static Result<api::AuthResponse, Error> read(const Value& v);
};
}  // namespace qm::json
