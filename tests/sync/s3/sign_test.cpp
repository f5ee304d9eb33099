/*
 * Checks request signing from its parts up to the finished request: HMAC against published
 * vectors, the stages of a signature against a JSON table, the canonical path and query, the
 * headers, and which store addresses are accepted. URLs go through parse_store_url before they are
 * signed. sign_s3_get takes the time as an argument, which makes its results repeatable;
 * sign_s3_get_request is called without one, so its date header is checked by name alone. The
 * table is read while tests are being registered, before any of them runs.
 */
#include "sync/s3_sign.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace qm {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// --- HMAC-SHA-256 (RFC 4231) ------------------------------------------------------------------------------

struct HmacCase {
    std::string name, key, message, hex;
};
void PrintTo(const HmacCase& c, std::ostream* os) { *os << c.name; }

class HmacSha256 : public ::testing::TestWithParam<HmacCase> {};
TEST_P(HmacSha256, MatchesRfc4231) {
    EXPECT_EQ(sync::to_hex(sync::hmac_sha256(GetParam().key, GetParam().message)), GetParam().hex);
}

// Builds the counting key of case 4: bytes_from(1, 25) gives the bytes 0x01 to 0x19.
std::string bytes_from(int first, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(first + i));
    return s;
}

// SHA-256 works on blocks of 64 bytes. Keys of 20, 4 and 25 bytes are padded with zeros to that
// length, while the 131-byte keys are first hashed to 32 bytes, a separate path through the HMAC.
INSTANTIATE_TEST_SUITE_P(
    Rfc4231, HmacSha256,
    ::testing::Values(
        HmacCase{"case1", std::string(20, '\x0b'), "Hi There",
                 "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        HmacCase{"case2", "Jefe", "what do ya want for nothing?",
                 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        HmacCase{"case3", std::string(20, '\xaa'), std::string(50, '\xdd'),
                 "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        HmacCase{"case4", bytes_from(1, 25), std::string(50, '\xcd'),
                 "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        HmacCase{"case6_131_byte_key", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
                 "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        HmacCase{"case7_131_byte_key_long_data", std::string(131, '\xaa'),
                 "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
                 "to be hashed before being used by the HMAC algorithm.",
                 "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"}));

// --- signatures against botocore (data/reference_signatures.json, made by make_reference_signatures.py) ----

struct Reference {
    std::string name, url, region, access_key, secret_key, request_time, host, canonical_request, string_to_sign,
        signature, authorization;
    long long epoch_seconds = 0;
};
void PrintTo(const Reference& c, std::ostream* os) { *os << c.name << " " << c.url; }

// A missing name or a value of another type throws, so an incomplete row can't slip in as an empty
// expectation. A file that can't be opened throws too, since the parser finds no JSON in the
// stream.
std::vector<Reference> load_references() {
    std::ifstream in(std::string(QM_TEST_DATA) + "/reference_signatures.json");
    auto doc = nlohmann::json::parse(in);
    std::vector<Reference> out;
    for (const auto& j : doc) {
        Reference r;
        // The pairs hold addresses of fields of r, so the loop fills r directly. A string field
        // added to Reference needs an entry here, or it stays empty.
        for (auto [field, name] : std::initializer_list<std::pair<std::string*, const char*>>{
                 {&r.name, "name"},
                 {&r.url, "url"},
                 {&r.region, "region"},
                 {&r.access_key, "access_key"},
                 {&r.secret_key, "secret_key"},
                 {&r.request_time, "request_time"},
                 {&r.host, "host"},
                 {&r.canonical_request, "canonical_request"},
                 {&r.string_to_sign, "string_to_sign"},
                 {&r.signature, "signature"},
                 {&r.authorization, "authorization"}})
            *field = j.at(name).get<std::string>();
        r.epoch_seconds = j.at("epoch_seconds").get<long long>();
        out.push_back(std::move(r));
    }
    return out;
}

class BotocoreReference : public ::testing::TestWithParam<Reference> {};
TEST_P(BotocoreReference, SignsLikeBotocore) {
    const auto& r = GetParam();
    auto url = sync::parse_store_url(r.url);
    ASSERT_TRUE(url) << url.error();
    auto s = sync::sign_s3_get(*url, {r.access_key, r.secret_key, r.region},
                               system_clock::time_point(seconds(r.epoch_seconds)));
    // These follow the order of the computation: the string to sign contains a hash of the
    // canonical request, the signature is made from that string, and the authorization carries the
    // signature. The first mismatch is the stage to look at, as later ones may just follow from
    // it.
    EXPECT_EQ(s.host, r.host);
    EXPECT_EQ(s.request_time, r.request_time);
    EXPECT_EQ(s.canonical_request, r.canonical_request);
    EXPECT_EQ(s.string_to_sign, r.string_to_sign);
    EXPECT_EQ(s.signature, r.signature);
    EXPECT_EQ(s.authorization, r.authorization);
    // Needs a non-empty secret in the row, because an empty string is found at position 0.
    EXPECT_EQ(s.authorization.find(r.secret_key), std::string::npos);
}
// GoogleTest accepts letters, digits and underscores in these names and needs them unique, so rows
// whose names differ in punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Table, BotocoreReference, ::testing::ValuesIn(load_references()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (auto& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// --- canonical forms the table does not reach ---------------------------------------------------------------

struct CanonicalCase {
    std::string_view url;
    std::string_view uri_line;    // second line of the canonical request
    std::string_view query_line;  // third line
};
void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << c.url; }

class CanonicalRequest : public ::testing::TestWithParam<CanonicalCase> {};
TEST_P(CanonicalRequest, EncodesPathOnceAndSortsQuery) {
    auto url = sync::parse_store_url(GetParam().url);
    ASSERT_TRUE(url) << url.error();
    auto s = sync::sign_s3_get(*url, {"AK", "SK", "us-east-1"}, system_clock::time_point(seconds(0)));
    // For the path /b/ the method line GET ends at 3 and the path line at 7, so substr(4, 3) is
    // the path; the query lies between the second and third breaks.
    auto first = s.canonical_request.find('\n');
    auto second = s.canonical_request.find('\n', first + 1);
    auto third = s.canonical_request.find('\n', second + 1);
    EXPECT_EQ(s.canonical_request.substr(first + 1, second - first - 1), GetParam().uri_line);
    EXPECT_EQ(s.canonical_request.substr(second + 1, third - second - 1), GetParam().query_line);
}
// An escape in the path isn't encoded twice: %2f becomes %2F, not %252F, and a stray percent sign
// becomes %25. In the query a plus reads as a blank and turns into %20, while %2b stays a plus as
// %2B. A name without a value gets an equals sign, and the empty piece between two ampersands
// disappears.
INSTANTIATE_TEST_SUITE_P(
    Edges, CanonicalRequest,
    ::testing::Values(
        CanonicalCase{"http://127.0.0.1:9000/b/a%2fb", "/b/a%2Fb", ""},
        CanonicalCase{"http://127.0.0.1:9000/b/x!(y", "/b/x%21%28y", ""},
        CanonicalCase{"http://127.0.0.1:9000/b/100%", "/b/100%25", ""},
        CanonicalCase{"http://127.0.0.1:9000", "/", ""},
        CanonicalCase{"http://h/b/?prefix=a&list-type=2", "/b/", "list-type=2&prefix=a"},
        CanonicalCase{"http://h/b/?x=1&a=2&x=0", "/b/", "a=2&x=1&x=0"},  // equal names keep their order
        CanonicalCase{"http://h/b/?q=a+b&r=%2b", "/b/", "q=a%20b&r=%2B"},
        CanonicalCase{"http://h/b/?lone&&t=a%2Bb%2Fc%3D", "/b/", "lone=&t=a%2Bb%2Fc%3D"}));

TEST(SignS3Get, RequestTimeIsUtcAndBeforeTheEpochCountsAsZero) {
    auto url = *sync::parse_store_url("https://s3.example.org/b/k");
    sync::S3Auth auth{"AK", "SK", "us-east-1"};
    // Midnight on a leap day in a century year: a calendar without the rule for multiples of 400
    // would print the first of March.
    EXPECT_EQ(sync::sign_s3_get(url, auth, system_clock::time_point(seconds(951782400))).request_time,
              "20000229T000000Z");
    EXPECT_EQ(sync::sign_s3_get(url, auth, system_clock::time_point(seconds(-5))).request_time, "19700101T000000Z");
}

TEST(SignS3GetRequest, CarriesTheFourHeadersInOrderAndSendsThePathAsSigned) {
    auto url = *sync::parse_store_url("http://127.0.0.1:9000/bucket/a%20b/%C3%BC.txt");
    auto request = sync::sign_s3_get_request(url, "AK", "my-secret", "eu-test-1");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->url, "http://127.0.0.1:9000/bucket/a%20b/%C3%BC.txt");
    // The signature covers the path text. If the client tidied the path before sending, the store
    // would compute another signature and refuse the request.
    EXPECT_TRUE(request->path_as_is);
    ASSERT_EQ(request->headers.size(), 4u);
    // The port is part of the signed host value, as 9000 isn't the default of the scheme.
    EXPECT_EQ(request->headers[0], (std::pair<std::string, std::string>{"host", "127.0.0.1:9000"}));
    EXPECT_EQ(request->headers[1].first, "x-amz-date");
    EXPECT_EQ(request->headers[2],
              (std::pair<std::string, std::string>{"x-amz-content-sha256", std::string(sync::kEmptyPayloadSha256)}));
    EXPECT_EQ(request->headers[3].first, "Authorization");
    // Searching backwards from position 0 tests for a prefix. The date between this part and the
    // region depends on the clock, hence the two separate checks.
    EXPECT_EQ(request->headers[3].second.rfind("AWS4-HMAC-SHA256 Credential=AK/", 0), 0u);
    EXPECT_NE(request->headers[3].second.find("/eu-test-1/s3/aws4_request, "), std::string::npos);
    for (const auto& [name, value] : request->headers) EXPECT_EQ(value.find("my-secret"), std::string::npos) << name;
}

TEST(SignS3GetRequest, TwoSignaturesInTheSameSecondAreEqual) {
    auto url = *sync::parse_store_url("https://s3.example.org/b/k");
    auto at = system_clock::time_point(seconds(1'700'000'000));
    sync::S3Auth auth{"AK", "SK", "us-east-1"};
    EXPECT_EQ(sync::sign_s3_get(url, auth, at).authorization, sync::sign_s3_get(url, auth, at).authorization);
}

TEST(SignS3GetRequest, CredentialsThatCannotTravelInAHeaderFailAsSetupError) {
    auto url = *sync::parse_store_url("https://s3.example.org/b/k");
    // A line break would end the header line and let the rest pass as a header of its own. The
    // error has to come from signing itself, before a request exists.
    for (auto [key, region] : {std::pair{"AK\r\nX-Evil: 1", "us-east-1"}, std::pair{"AK", "us\n-east-1"}}) {
        auto request = sync::sign_s3_get_request(url, key, "SK", region);
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error().kind, http::ErrorKind::Setup);
    }
}

// --- the store's address ---------------------------------------------------------------------------------

struct UrlCase {
    std::string_view url;
    bool parses;
    // Read just for addresses that parse; in the other rows it has no effect.
    bool allowed;
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

class StoreUrlPolicy : public ::testing::TestWithParam<UrlCase> {};
TEST_P(StoreUrlPolicy, HttpsOrLoopbackHttpOnly) {
    auto url = sync::parse_store_url(GetParam().url);
    ASSERT_EQ(url.ok(), GetParam().parses);
    if (!url) return;
    auto allowed = sync::check_store_url(*url);
    EXPECT_EQ(allowed.ok(), GetParam().allowed);
    if (!allowed) {
        EXPECT_NE(allowed.error().find("https"), std::string::npos);
    }
}
// The scheme is matched in any case. Plain http passes for loopback hosts, compared as a whole: a
// name that merely begins with the loopback digits is refused, and so is the all-zero address. An
// ftp address or one without a scheme already fails to parse.
INSTANTIATE_TEST_SUITE_P(Urls, StoreUrlPolicy,
                         ::testing::Values(UrlCase{"https://s3.example.org/bucket", true, true},
                                           UrlCase{"HTTPS://s3.example.org:8443/bucket", true, true},
                                           UrlCase{"http://127.0.0.1:9000/bucket", true, true},
                                           UrlCase{"http://localhost:9000/bucket", true, true},
                                           UrlCase{"http://[::1]:9000/bucket", true, true},
                                           UrlCase{"http://s3.example.org/bucket", true, false},
                                           UrlCase{"http://127.0.0.1.example.org/bucket", true, false},
                                           UrlCase{"http://0.0.0.0:9000/bucket", true, false},
                                           UrlCase{"ftp://127.0.0.1/bucket", false, false},
                                           UrlCase{"s3.example.org/bucket", false, false},
                                           UrlCase{"", false, false}));

}  // namespace
}  // namespace qm
