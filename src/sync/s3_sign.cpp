/*
 * Builds Signature Version 4 for GET requests with an empty payload. A URL is split by
 * parse_store_url, its path and query are brought to canonical form, and sign_s3_get hashes that
 * text and signs it with a key derived through chained HMACs. sign_s3_get_request wraps the result
 * in a request whose URL and headers must match what was signed, since the store computes the
 * signature again from what it receives.
 */
#include "sync/s3_sign.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "net/url.hpp"
#include "platform/digest.hpp"

namespace qm::sync {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Must name the same headers, in the same sorted order, as the header lines in canonical_request;
// signing another header means changing both and sending it too.
constexpr std::string_view kSignedHeaders = "host;x-amz-content-sha256;x-amz-date";

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The unsigned type keeps both table indexes within 0 to 15; a space (0x20) gives "%20".
void append_escape(std::string& out, unsigned char c) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
}

// Returns -1 for a character that is no hex digit, so callers test for >= 0 before using the
// value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// SHA-256 digests over the system's cryptography, fed piece by piece.
class Sha256 {
public:
    Sha256& update(std::string_view data) {
        digest_.add(data);
        return *this;
    }
    Sha256& update(const Digest& d) {
        // Feeds the 32 raw bytes, not their hex text, as the outer HMAC pass requires.
        digest_.add({reinterpret_cast<const char*>(d.data()), d.size()});
        return *this;
    }
    Digest finish() {
        const auto value = digest_.finish();
        Digest out{};
        std::copy(value.bytes.begin(), value.bytes.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin());
        return out;
    }

private:
    platform::Digest digest_{platform::DigestKind::Sha256};
};

std::string_view as_view(const Digest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

// The path as signed: once-encoded, with upper-case escapes; a "%" that starts no escape is encoded itself.
std::string canonical_uri(std::string_view path) {
    // A URL without a path is signed as the root, because a request line cannot carry an empty
    // path.
    if (path.empty()) return "/";
    std::string out;
    out.reserve(path.size() + 8);
    for (std::size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        if (is_unreserved(c) || c == '/') {
            out.push_back(static_cast<char>(c));
        } else if (c == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            out.push_back('%');
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(path[i + 1]))));
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(path[i + 2]))));
            i += 2;
        } else {
            append_escape(out, c);
        }
    }
    return out;
}

// application/x-www-form-urlencoded decoding of one name or value: "+" is a space, %XX a byte.
std::string form_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a literal "+"; it is not looked at again, so it does
            // not turn into a space.
            out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Decodes each name and value before encoding it again, so that different spellings of one byte
// sign alike and existing escapes are not doubled. Parameters are ordered by decoded name, and one
// without "=" gets an empty value: "b=2&&a" becomes "a=&b=2".
std::string canonical_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto piece : text::split(query, '&')) {
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            pairs.emplace_back(form_decode(piece), std::string());
        } else {
            pairs.emplace_back(form_decode(piece.substr(0, eq)), form_decode(piece.substr(eq + 1)));
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += http::encode_component(name);
        out.push_back('=');
        out += http::encode_component(value);
    }
    return out;
}

// Formats the instant in UTC, dropping fractions of a second; times before 1970 become the epoch.
// 90,061 seconds after the epoch is one day, one hour, one minute and one second, hence
// "19700102T010101Z".
std::string request_time(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    auto secs = duration_cast<seconds>(at.time_since_epoch());
    if (secs.count() < 0) secs = seconds(0);
    sys_days day = floor<days>(sys_seconds(secs));
    year_month_day ymd(day);
    hh_mm_ss hms(sys_seconds(secs) - day);
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count());
}

// The explicit length 3 is needed because a view built from the bare literal would end before the
// NUL.
bool fits_in_header(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

}  // namespace

Digest sha256(std::string_view data) { return Sha256().update(data).finish(); }

Digest hmac_sha256(std::string_view key, std::string_view message) {
    constexpr std::size_t kBlock = 64;
    std::array<unsigned char, kBlock> block{};
    // A key of exactly 64 bytes is used as it is. A shorter key, or the 32-byte hash of a longer
    // one, leaves the rest of the zero-filled block as padding.
    if (key.size() > kBlock) {
        auto hashed = sha256(key);
        std::copy(hashed.begin(), hashed.end(), block.begin());
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }
    std::array<char, kBlock> ipad{}, opad{};
    for (std::size_t i = 0; i < kBlock; ++i) {
        ipad[i] = static_cast<char>(block[i] ^ 0x36);
        opad[i] = static_cast<char>(block[i] ^ 0x5c);
    }
    // The inner hash covers ipad and the message, the outer one opad and the inner digest;
    // swapping the pads or the order would change every signature.
    auto inner = Sha256().update({ipad.data(), kBlock}).update(message).finish();
    return Sha256().update({opad.data(), kBlock}).update(inner).finish();
}

std::string to_hex(const Digest& digest) { return text::to_hex_lower(digest.data(), digest.size()); }

Result<StoreUrl, std::string> parse_store_url(std::string_view text) {
    // Dot segments stay as written: the path that is signed is the path that is sent.
    auto parts = http::read_url_parts(text, {.any_scheme = false, .keep_dot_segments = true});
    if (!parts) return err(std::move(parts).error());
    StoreUrl url;
    // The original text is kept because it is what gets sent; the split parts serve the checks and
    // the signature.
    url.text = std::string(text);
    url.scheme = std::move(parts->scheme);
    if (url.scheme != "http" && url.scheme != "https") return err(fmt::format("unsupported scheme '{}'", url.scheme));
    url.host = std::move(parts->host);
    if (url.host.empty()) return err(std::string("no host in URL"));
    // Left unset when the parser gives no port, so that the signed host carries no ":port" suffix.
    if (!parts->port.empty()) url.port = std::move(parts->port);
    url.path = std::move(parts->path);
    url.query = parts->query.value_or("");
    return url;
}

Result<Unit, std::string> check_store_url(const StoreUrl& url) {
    // parse_store_url accepts http for any host; the loopback rule is applied only here.
    if (url.scheme == "https" || (url.scheme == "http" && http::is_loopback_host(url.host))) return ok();
    return err(std::string("хранилище доступно только по https (http допускается лишь для локального адреса)"));
}

S3Signature sign_s3_get(const StoreUrl& url, const S3Auth& auth, std::chrono::system_clock::time_point at) {
    S3Signature s;
    s.host = url.port ? fmt::format("{}:{}", url.host, *url.port) : url.host;
    s.request_time = request_time(at);
    // The first eight characters are the day: "20130524T000000Z" gives "20130524". Taking it from
    // the formatted time keeps the scope and x-amz-date on the same day around midnight.
    std::string date = s.request_time.substr(0, 8);

    // Each header line ends with its own line break, so the second "\n" after the date makes the
    // blank line that closes the header block. The last field is the payload hash, equal to the
    // x-amz-content-sha256 value.
    s.canonical_request = fmt::format("GET\n{}\n{}\nhost:{}\nx-amz-content-sha256:{}\nx-amz-date:{}\n\n{}\n{}",
                                      canonical_uri(url.path), canonical_query(url.query), s.host,
                                      kEmptyPayloadSha256, s.request_time, kSignedHeaders, kEmptyPayloadSha256);
    std::string scope = fmt::format("{}/{}/s3/aws4_request", date, auth.region);
    s.string_to_sign = fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", s.request_time, scope,
                                   to_hex(sha256(s.canonical_request)));

    // Each raw digest is the key of the next step. Date, region, service and terminator must
    // repeat the parts of the scope in the same order, or the key will not match the scope named
    // in the header.
    auto k_date = hmac_sha256("AWS4" + auth.secret_key, date);
    auto k_region = hmac_sha256(as_view(k_date), auth.region);
    auto k_service = hmac_sha256(as_view(k_region), "s3");
    auto k_signing = hmac_sha256(as_view(k_service), "aws4_request");
    s.signature = to_hex(hmac_sha256(as_view(k_signing), s.string_to_sign));

    s.authorization = fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                                  auth.access_key, scope, kSignedHeaders, s.signature);
    return s;
}

Result<http::Request, http::Error> sign_s3_get_request(const StoreUrl& url, std::string_view access_key,
                                                       std::string_view secret_key, std::string_view region) {
    // The secret key is not checked, since it only feeds the HMAC and is in no header.
    if (!fits_in_header(access_key) || !fits_in_header(region) || !fits_in_header(url.host))
        return err(http::Error{http::ErrorKind::Setup, "credentials or region cannot be sent in a header"});
    S3Auth auth{std::string(access_key), std::string(secret_key), std::string(region)};
    auto s = sign_s3_get(url, auth, std::chrono::system_clock::now());
    http::Request request;
    request.method = "GET";
    request.url = url.text;
    // Asks for the path to be sent unchanged, matching the dot segments that parse_store_url kept
    // for signing.
    request.path_as_is = true;
    // Host and time come from the signature itself; reading the clock again here could send a date
    // other than the signed one.
    request.headers = {{"host", s.host},
                       {"x-amz-date", s.request_time},
                       {"x-amz-content-sha256", std::string(kEmptyPayloadSha256)},
                       {"Authorization", s.authorization}};
    return request;
}

}  // namespace qm::sync
