// Content pictures: the address rules (absolute, relative onto the web site, built-in pictures), the allowed schemes
// and hosts, and the size cap, against the local test servers.
#include <gtest/gtest.h>

#include "fixture.hpp"

namespace qm {
namespace {

using namespace api;
using namespace api::test_fixture;
using qm::test::HttpsServer;
using qm::test::Route;

// ---- resolving an address ----

struct UrlCase {
    std::string base, address;
    std::optional<std::string> resolved;  // none: ApiError::Connection
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside UrlCase;
// otherwise a failing case is shown as raw bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << '"' << c.address << "\" on " << c.base; }

class ContentImageUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ContentImageUrl, ResolvesAgainstTheRightSite) {
    auto got = content_image_url(GetParam().base, GetParam().address);
    if (GetParam().resolved) {
        ASSERT_TRUE(got.ok()) << GetParam().address;
        EXPECT_EQ(*got, *GetParam().resolved);
    } else {
        // The streamed value is evaluated only when the expectation fails, which is just when got
        // holds one.
        EXPECT_FALSE(got.ok()) << *got;
    }
}

// Relative addresses on this base resolve without its "api." label and its "/api" path, from the
// root of the web site.
constexpr const char* kProd = "https://api.quillmarsh.net/api";

INSTANTIATE_TEST_SUITE_P(
    Addresses, ContentImageUrl,
    ::testing::Values(
        UrlCase{kProd, "/images/a.png", "https://quillmarsh.net/images/a.png"},
        UrlCase{kProd, "images/a.png", "https://quillmarsh.net/images/a.png"},
        UrlCase{kProd, "  /images/a.png \n", "https://quillmarsh.net/images/a.png"},
        UrlCase{kProd, "/images/a b.png?v=1 2", "https://quillmarsh.net/images/a%20b.png?v=1%202"},
        UrlCase{kProd, "/images/сервер.png", "https://quillmarsh.net/images/%D1%81%D0%B5%D1%80%D0%B2%D0%B5%D1%80.png"},
        UrlCase{kProd, "//cdn.example.org/a.png", "https://cdn.example.org/a.png"},
        UrlCase{kProd, "?v=2", "https://quillmarsh.net/?v=2"},
        UrlCase{kProd, "../../a.png", "https://quillmarsh.net/a.png"},
        UrlCase{"http://localhost:8080/api", "/images/a.png", "http://localhost:4000/images/a.png"},
        UrlCase{"https://127.0.0.1/api", "images/a.png", "http://localhost:4000/images/a.png"},
        UrlCase{"http://[::1]:9000", "/images/a.png", "http://localhost:4000/images/a.png"},
        UrlCase{"HTTP://LOCALHOST:1/api", "/a.png", "http://localhost:4000/a.png"},
        UrlCase{"http://127.0.0.2/api", "/a.png", "https://quillmarsh.net/a.png"},
        UrlCase{"http://localhost.example.org/api", "/a.png", "https://quillmarsh.net/a.png"},
        UrlCase{kProd, "HTTPS://CDN.Example.ORG:443/A b.png", "https://cdn.example.org/A%20b.png"},
        UrlCase{kProd, "https://cdn.example.org:8443/a.png#x", "https://cdn.example.org:8443/a.png#x"},
        UrlCase{kProd, "http://pictures.example.org/x.png", "http://pictures.example.org/x.png"},
        UrlCase{kProd, "ftp://files.example.org/x.png", "ftp://files.example.org/x.png"},
        UrlCase{kProd, "DATA:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
        UrlCase{kProd, "https://bad host/x.png", std::nullopt},
        UrlCase{"", "/images/a.png", std::nullopt},
        UrlCase{"not a url", "/images/a.png", std::nullopt}));

TEST(PictureUrlRules, OnlyHttpsOrLoopbackHttp) {
    // The parse result is dereferenced unchecked, so each address listed here must be one that
    // parse_url accepts.
    auto allowed = [](std::string_view u) { return is_allowed_picture_url(*http::parse_url(u)); };
    EXPECT_TRUE(allowed("https://cdn.example.org/a.png"));
    EXPECT_TRUE(allowed("https://127.0.0.2/a.png"));
    EXPECT_TRUE(allowed("http://localhost:4000/a.png"));
    EXPECT_TRUE(allowed("http://LOCALHOST/a.png"));
    EXPECT_TRUE(allowed("http://127.0.0.1:81/a.png"));
    EXPECT_TRUE(allowed("http://[::1]:81/a.png"));
    EXPECT_TRUE(allowed("http://127.1/a.png"));  // written 127.0.0.1 by the parser
    EXPECT_FALSE(allowed("http://127.0.0.2/a.png"));
    EXPECT_FALSE(allowed("http://localhost.example.org/a.png"));
    EXPECT_FALSE(allowed("http://example.org/a.png"));
    // The loopback exception belongs to http alone, so a local host does not help ftp or file.
    EXPECT_FALSE(allowed("ftp://127.0.0.1/a.png"));
    EXPECT_FALSE(allowed("file://localhost/etc/passwd"));
}

// ---- fetching ----

class FetchBytes : public ::testing::Test {
protected:
    // Must stay above client, whose initialiser asks the server for its address: members are built
    // in declaration order. Each test gets its own fixture, so the request counts start from
    // nothing.
    HttpsServer server;
    // Patient: an 8 MiB body over TLS arrives whatever the load, and a refusal under test comes long before the
    // time-out, which a client that read a body it must refuse would wait for.
    ApiClient client = client_for(server.base_url());

    // Gives the body by size instead of by text; length chooses whether the answer states that
    // size up front or comes in chunks without it.
    Route picture(std::uint64_t size, Route::Length length = Route::Length::Announced) {
        Route r;
        r.method = "GET";
        r.path = "/images/a.png";
        r.body_size = size;
        r.length = length;
        r.headers = {{"Content-Type", "image/png"}};
        return r;
    }
};

TEST_F(FetchBytes, BodyUpToTheCapIsRead) {
    server.set_routes({picture(kMaxPictureBytes)});
    LogCapture logs;
    auto got = client.fetch_bytes(server.url("/images/a.png"));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->size(), kMaxPictureBytes);
    server.set_routes({picture(kMaxPictureBytes, Route::Length::Chunked)});
    // The blanks around the address have to be dropped for this to succeed.
    auto streamed = client.fetch_bytes(" " + server.url("/images/a.png") + " ");
    ASSERT_TRUE(streamed.ok());
    EXPECT_EQ(streamed->size(), kMaxPictureBytes);
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
    // Neither of the two requests may carry credentials, since picture addresses can lead to other
    // hosts.
    for (const auto& r : server.requests()) EXPECT_EQ(r.header("Authorization"), std::nullopt);
}

TEST_F(FetchBytes, OneByteOverTheCapIsRefusedSilently) {
    // Announced: refused before the body, which here never comes (reading it would end in a time-out and a log line).
    Route announced = picture(kMaxPictureBytes + 1);
    announced.action = Route::Action::StallBody;
    server.set_routes({announced});
    LogCapture logs;
    EXPECT_EQ(client.fetch_bytes(server.url("/images/a.png")).error(), ApiError::connection());
    // Without a length: read, then refused.
    server.set_routes({picture(kMaxPictureBytes + 1, Route::Length::Chunked)});
    EXPECT_EQ(client.fetch_bytes(server.url("/images/a.png")).error(), ApiError::connection());
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
    // Both requests reached the server, so the refusals came from the size of the answers and not
    // from the address.
    EXPECT_EQ(server.requests().size(), 2u);
}

// The body never comes, so a client that waited for it would run into the 60-second time-out and
// leave a log line; the empty log shows that the status alone decided. 302 and 304 are refused
// here just like 404 and 500.
TEST_F(FetchBytes, NonSuccessStatusIsRefusedUnread) {
    LogCapture logs;
    for (int status : {404, 500, 304, 302}) {
        Route r = Route::answer("GET", "/images/a.png", status, "x");
        r.action = Route::Action::StallBody;
        server.set_routes({r});
        EXPECT_EQ(client.fetch_bytes(server.url("/images/a.png")).error(), ApiError::connection()) << status;
    }
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
}

TEST_F(FetchBytes, RefusedAddressesAndBuiltinPicturesMakeNoRequest) {
    server.set_routes({Route::answer("*", "/", 200, "PNG")});
    HttpsServer plain(HttpsServer::Mode::Plain);
    std::string port = std::to_string(plain.port());
    LogCapture logs;
    // The plain literals are wrapped in std::string because the list needs one element type. The
    // two addresses on the test server have an allowed scheme and host, so what refuses them is
    // the picture they name.
    for (std::string address : {std::string("http://pictures.invalid/a.png"), "ftp://127.0.0.1:" + port + "/a.png",
                                "http://127.0.0.2:" + port + "/a.png", std::string("http://localhost.invalid/a.png"),
                                std::string("data:image/png;base64,AAAA"), std::string("javascript:alert(1)"),
                                std::string("file:///etc/passwd"), server.url("/images/server-fallback.png"),
                                server.url("/x/quillmarsh-hero-final.png"), std::string("/images/hero.png")})
        EXPECT_EQ(client.fetch_bytes(address).error(), ApiError::connection()) << address;
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(FetchBytes, PlainHttpToTheLocalMachineIsFetched) {
    HttpsServer plain(HttpsServer::Mode::Plain);
    Route r = Route::answer("GET", "/images/a.png", 200, "PNG");
    plain.set_routes({r});
    std::string port = std::to_string(plain.port());
    EXPECT_EQ(client.fetch_bytes("http://127.0.0.1:" + port + "/images/a.png").value_or("failed"), "PNG");
    EXPECT_EQ(client.fetch_bytes("http://localhost:" + port + "/images/a.png").value_or("failed"), "PNG");
    EXPECT_EQ(plain.requests().size(), 2u);
}

// A picture served through a redirect to another host (a CDN) arrives; one that leads to plain http does not.
TEST_F(FetchBytes, ARedirectIsFollowedWhereAPictureMayGo) {
    HttpsServer cdn;
    HttpsServer plain(HttpsServer::Mode::Plain);
    cdn.set_routes({Route::answer("GET", "/cdn/a.png", 200, "PNG")});
    plain.set_routes({Route::answer("GET", "/cdn/a.png", 200, "PNG")});
    server.set_routes({Route::redirect("/images/a.png", cdn.url("/cdn/a.png")),
                       Route::redirect("/images/b.png", plain.url("/cdn/a.png"))});
    EXPECT_EQ(client.fetch_bytes(server.url("/images/a.png")).value_or("failed"), "PNG");
    // Plain http to the local machine is accepted when given directly, as the test above shows,
    // but not as the target of a redirect from https.
    EXPECT_EQ(client.fetch_bytes(server.url("/images/b.png")).error(), ApiError::connection());
    EXPECT_EQ(cdn.requests().size(), 1u);
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(FetchBytes, MissingAnswerAndBrokenBodyLeaveADebugLine) {
    Route stalled = Route::answer("GET", "/images/a.png", 200, "PNGDATA");
    stalled.action = Route::Action::StallBody;
    // Three of the seven bytes arrive, then silence. The head and "PNG" came, so the failure falls
    // into reading the body and gets the "read" wording below.
    stalled.stall_after = 3;
    server.set_routes({stalled});
    LogCapture logs;
    // A client of its own, as the fixture's would wait 60 seconds for the rest of the body instead
    // of 5.
    EXPECT_EQ(client_for(server.base_url(), silent_server_timeouts()).fetch_bytes(server.url("/images/a.png")).error(),
              ApiError::connection());
    // Kept in a variable because the client, the request and the expected log line must all name
    // the same port, and another call may pick a different one.
    std::string refused = refused_base();
    EXPECT_EQ(client_for(refused).fetch_bytes(refused + "/images/a.png").error(), ApiError::connection());
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 2u) << logs.text();
    EXPECT_TRUE(matches(lines[0], "DEBUG Failed to read bytes from " + server.url("/images/a.png") + ": {}"));
    EXPECT_TRUE(matches(lines[1], "DEBUG Failed to fetch bytes from " + refused + "/images/a.png: {}"));
}

}  // namespace
}  // namespace qm
