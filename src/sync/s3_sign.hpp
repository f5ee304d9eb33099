// Signature Version 4 for the GET requests that the launcher sends to the object store (listings, objects,
// the build manifest), and the HMAC-SHA-256 beneath it. Keys and query values are percent-encoded with
// http::encode_component.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "common/result.hpp"

namespace qm::sync {

// The credentials that sign object-store requests. The secret key only seeds the signing key: it is never sent,
// logged or stored.
struct S3Auth {
    std::string access_key;
    std::string secret_key;
    std::string region;
};

using Digest = std::array<unsigned char, 32>;

Digest sha256(std::string_view data);
// RFC 2104 over SHA-256 (block of 64 bytes; a longer key is hashed first).
Digest hmac_sha256(std::string_view key, std::string_view message);
std::string to_hex(const Digest& digest);

// An absolute URL of the object store, split as the signer needs it.
struct StoreUrl {
    std::string text;    // the URL as it is sent
    std::string scheme;  // lower-case
    std::string host;    // host name as written (an IPv6 literal keeps its brackets)
    std::optional<std::string> port;  // only when it is not the scheme's default
    std::string path;    // as written, still percent-encoded; empty when the URL has none
    std::string query;   // without "?"; empty when none
};

// Parses an absolute http(s) URL; the error is the parser's message.
Result<StoreUrl, std::string> parse_store_url(std::string_view text);

// The store is reached over https; plain http is allowed only to a loopback host (a store on this machine).
// Anything else is refused before a request is sent, with the reason as the user reads it.
Result<Unit, std::string> check_store_url(const StoreUrl& url);

// The parts of one signature, kept for tests and diagnostics (none of them holds the secret key).
struct S3Signature {
    std::string host;               // the "host" header
    std::string request_time;       // "x-amz-date", e.g. 20130524T000000Z
    std::string canonical_request;
    std::string string_to_sign;
    std::string signature;          // 64 lower-case hex digits
    std::string authorization;      // the "Authorization" header
};

inline constexpr std::string_view kEmptyPayloadSha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Signs a GET of the URL at the given instant.
S3Signature sign_s3_get(const StoreUrl& url, const S3Auth& auth, std::chrono::system_clock::time_point at);

// A signed GET of the URL at the current time: the headers "host", "x-amz-date", "x-amz-content-sha256" and
// "Authorization", in that order, with the path sent exactly as signed. The caller sends it on its client
// (normally the download client). Credentials or a region that cannot travel in a header (line breaks, NUL)
// give a request-setup error, which callers treat like a transport error.
Result<http::Request, http::Error> sign_s3_get_request(const StoreUrl& url, std::string_view access_key,
                                                       std::string_view secret_key, std::string_view region);

}  // namespace qm::sync
