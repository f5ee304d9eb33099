// The URL helpers: the one reader in its two readings, the browser's normal form, percent-encoding, the log
// form without credentials, and the status texts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "net/status.hpp"
#include "net/url.hpp"

namespace qm {
namespace {

// ---- percent-encoding ----

struct EncodeCase {
    std::string_view text;
    http::Slash slash;
    std::string_view encoded;
};
void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << "[" << c.text << "] slash " << (c.slash == http::Slash::Keep ? "kept" : "encoded") << " -> ["
        << c.encoded << "]";
}

class EncodeComponent : public ::testing::TestWithParam<EncodeCase> {};
TEST_P(EncodeComponent, EncodesByteByByte) {
    EXPECT_EQ(http::encode_component(GetParam().text, GetParam().slash), GetParam().encoded);
}
using http::Slash;
INSTANTIATE_TEST_SUITE_P(
    Keys, EncodeComponent,
    ::testing::Values(EncodeCase{"a b/ü", Slash::Keep, "a%20b/%C3%BC"},
                      EncodeCase{"a b/ü", Slash::Encode, "a%20b%2F%C3%BC"}, EncodeCase{"-._~", Slash::Keep, "-._~"},
                      EncodeCase{"-._~", Slash::Encode, "-._~"}, EncodeCase{"AZaz09", Slash::Encode, "AZaz09"},
                      EncodeCase{"a+b/c=", Slash::Encode, "a%2Bb%2Fc%3D"},
                      EncodeCase{"launcher/assets/5/", Slash::Encode, "launcher%2Fassets%2F5%2F"},
                      EncodeCase{"(x)!*'%", Slash::Keep, "%28x%29%21%2A%27%25"}, EncodeCase{"", Slash::Encode, ""},
                      EncodeCase{std::string_view("\0\xff", 2), Slash::Keep, "%00%FF"}));

struct SegmentCase {
    std::string in, out;
};
void PrintTo(const SegmentCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }

class PathSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(PathSegment, EscapesWhatTheUrlStandardEscapes) {
    EXPECT_EQ(http::encode_path_segment(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Segments, PathSegment,
                         ::testing::Values(SegmentCase{"abc-XYZ_0.9~", "abc-XYZ_0.9~"},
                                           SegmentCase{"a b\"#%/<>?`{}\\", "a%20b%22%23%25%2F%3C%3E%3F%60%7B%7D%5C"},
                                           SegmentCase{"!$&'()*+,;=:@[]^|", "!$&'()*+,;=:@[]^|"},
                                           SegmentCase{std::string("\x01\x1F\x7F", 3), "%01%1F%7F"},
                                           SegmentCase{"ё", "%D1%91"}, SegmentCase{"a\tb\r\nc", "abc"}));

// ---- reading ----

struct ReadingCase {
    std::string_view text;
    http::UrlReading how;
    std::optional<std::string_view> path;  // none: refused
    std::string_view host = "";
    std::string_view port = "";
};
void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.text << (c.how.keep_dot_segments ? " keeping dot segments" : "")
        << (c.how.any_scheme ? " of any scheme" : "");
}

class ReadUrlParts : public ::testing::TestWithParam<ReadingCase> {};
TEST_P(ReadUrlParts, GivesThePartsAsWritten) {
    const auto& c = GetParam();
    auto parts = http::read_url_parts(c.text, c.how);
    if (!c.path) {
        ASSERT_FALSE(parts.ok()) << parts->path;
        EXPECT_FALSE(parts.error().empty());
        return;
    }
    ASSERT_TRUE(parts.ok()) << parts.error();
    EXPECT_EQ(parts->path, *c.path);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
}
constexpr http::UrlReading kStore{.any_scheme = false, .keep_dot_segments = true};
constexpr http::UrlReading kBrowser{.any_scheme = true, .keep_dot_segments = false};
INSTANTIATE_TEST_SUITE_P(
    Readings, ReadUrlParts,
    ::testing::Values(ReadingCase{"http://h/b/a/../c%2fd?x", kStore, "/b/a/../c%2fd", "h"},
                      ReadingCase{"http://h/b/a/../c%2fd?x", kBrowser, "/b/c%2fd", "h"},
                      ReadingCase{"HTTPS://S3.Example.org:443", kStore, "/", "S3.Example.org"},
                      ReadingCase{"http://[::1]:9000/b", kStore, "/b", "[::1]", "9000"},
                      ReadingCase{"s3.example.org/bucket", kStore, std::nullopt},
                      ReadingCase{"", kStore, std::nullopt}));

TEST(UrlParsing, WritesTheNormalForm) {
    auto u = http::parse_url("  HTTPS://User:Pw@Example.ORG:443/a/./b/../c d?q='x'#f`g \n");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->host, "example.org");
    EXPECT_EQ(u->port, "");
    EXPECT_EQ(u->text(), "https://User:Pw@example.org/a/c%20d?q=%27x%27#f%60g");
    EXPECT_EQ(u->text_without_credentials(), "https://example.org/a/c%20d?q=%27x%27#f%60g");
    EXPECT_EQ(http::parse_url("http://[0:0::1]:8080")->text(), "http://[::1]:8080/");
    EXPECT_FALSE(http::parse_url("/relative/path"));
    EXPECT_FALSE(http::parse_url("//host/only"));
    EXPECT_FALSE(http::parse_url("mailto:someone@example.org"));
}

// ---- log lines ----

struct LogUrlCase {
    std::string in, out;
};
void PrintTo(const LogUrlCase& c, std::ostream* os) { *os << c.in; }
class UrlForLog : public ::testing::TestWithParam<LogUrlCase> {};
TEST_P(UrlForLog, DropsUserAndPassword) { EXPECT_EQ(http::url_for_log(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlForLog,
    ::testing::Values(LogUrlCase{"https://store.example/bucket", "https://store.example/bucket"},
                      LogUrlCase{"http://key:secret@store.example/bucket/?a=b", "http://store.example/bucket/?a=b"},
                      LogUrlCase{"http://key:se@cret@store.example:9000", "http://store.example:9000"},
                      LogUrlCase{"https://store.example/path@with/at", "https://store.example/path@with/at"},
                      LogUrlCase{"not a url user:pw@host", "host"}, LogUrlCase{"", ""}));

// ---- status texts ----

struct StatusCase {
    long status;
    std::string_view text;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status; }
class StatusText : public ::testing::TestWithParam<StatusCase> {};
TEST_P(StatusText, CodeAndStandardPhrase) { EXPECT_EQ(http::status_text(GetParam().status), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Codes, StatusText,
                         ::testing::Values(StatusCase{200, "200 OK"}, StatusCase{404, "404 Not Found"},
                                           StatusCase{203, "203 Non-Authoritative Information"},
                                           StatusCase{425, "425 Too Early"},
                                           StatusCase{503, "503 Service Unavailable"},
                                           StatusCase{599, "599 <unknown status code>"},
                                           StatusCase{0, "0 <unknown status code>"}));

}  // namespace
}  // namespace qm
