// The HTTP client against the local HTTPS server: the time-outs of the head and of body chunks, body size caps,
// streaming, HEAD, paths sent as they are, what a failure tells about the answer, redirects followed only when
// asked and only where they may lead, and copies of one client used from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "net/http.hpp"
#include "support/https_server.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using qm::test::HttpsServer;
using qm::test::Route;

// The back end's connection settings: 8 s to connect, 20 s for a request.
http::ClientSettings settings() {
    http::ClientSettings s;
    s.connect_timeout = 8s;
    s.total_timeout = 20s;
    s.user_agent = "QuillMarshLauncher/0.1.0";
    return s;
}

struct HttpCase {
    std::string name;
    Route route;
    http::Request request;
    std::optional<http::ErrorKind> error;  // none: a response
    long status;                           // of the response, or of the answer a failure had seen (0: none)
    std::size_t body_size;                 // of a response
};
void PrintTo(const HttpCase& c, std::ostream* os) { *os << c.name; }

class HttpLayer : public ::testing::TestWithParam<HttpCase> {
protected:
    HttpsServer server;
};

TEST_P(HttpLayer, EndsEachTransferAsAsked) {
    const auto& p = GetParam();
    server.set_routes({p.route});
    auto client = http::Client::create(settings());
    ASSERT_TRUE(client.ok());
    http::Request req = p.request;
    req.url = server.url(p.route.path);
    auto res = client->send(req);
    if (p.error) {
        ASSERT_FALSE(res.ok()) << res->status;
        EXPECT_EQ(res.error().kind, *p.error) << res.error().text;
        EXPECT_EQ(res.error().status, p.status);
    } else {
        ASSERT_TRUE(res.ok()) << res.error().text;
        EXPECT_EQ(res->status, p.status);
        EXPECT_EQ(res->body.size(), p.body_size);
    }
}

Route body_of(std::uint64_t size, Route::Length length = Route::Length::Announced) {
    Route r;
    r.path = "/blob";
    r.body_size = size;
    r.length = length;
    return r;
}
Route delayed(Route r, std::chrono::milliseconds d) {
    r.delay = d;
    return r;
}
Route stalled(Route r, std::uint64_t after) {
    r.action = Route::Action::StallBody;
    r.stall_after = after;
    return r;
}
http::Request request(std::string method = "GET") {
    http::Request r;
    r.method = std::move(method);
    return r;
}
http::Request capped(std::uint64_t max) {
    auto r = request();
    r.max_body_bytes = max;
    return r;
}
http::Request head_within(std::chrono::milliseconds t) {
    auto r = request();
    r.head_timeout = t;
    return r;
}
http::Request chunks_within(std::chrono::milliseconds t) {
    auto r = request();
    r.chunk_timeout = t;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, HttpLayer,
    ::testing::Values(
        HttpCase{"whole body", body_of(100'000), request(), {}, 200, 100'000},
        HttpCase{"chunked body", body_of(100'000, Route::Length::Chunked), request(), {}, 200, 100'000},
        HttpCase{"HEAD reads no body", body_of(10), request("HEAD"), {}, 200, 0},
        HttpCase{"body at the cap", body_of(1000), capped(1000), {}, 200, 1000},
        HttpCase{"announced body over the cap", body_of(1001), capped(1000), http::ErrorKind::TooLarge, 200, 0},
        HttpCase{"streamed body over the cap", body_of(1001, Route::Length::Chunked), capped(1000),
                 http::ErrorKind::TooLarge, 200, 0},
        HttpCase{"head in time", delayed(body_of(5), 100ms), head_within(2000ms), {}, 200, 5},
        HttpCase{"head too late", delayed(body_of(5), 3000ms), head_within(300ms), http::ErrorKind::Timeout, 0, 0},
        HttpCase{"body chunk too late", stalled(body_of(50), 10), chunks_within(300ms), http::ErrorKind::Timeout,
                 200, 0},
        HttpCase{"body after the head too late", stalled(body_of(50), 10),
                 [] {
                     auto r = request();
                     r.body_timeout = 400ms;
                     return r;
                 }(),
                 http::ErrorKind::Timeout, 200, 0},
        HttpCase{"whole request too late", stalled(body_of(50), 10),
                 [] {
                     // Long enough for the connection and the head on a loaded machine; the body never
                     // comes, so only the whole request's limit can end it.
                     auto r = request();
                     r.total_timeout = 5000ms;
                     return r;
                 }(),
                 http::ErrorKind::Timeout, 200, 0}));

TEST(HttpLayerRequests, SendsPathsAndBodiesAsGiven) {
    HttpsServer server;
    Route any = Route::answer("*", "/", 200, "{}");
    any.prefix = true;
    server.set_routes({any});
    auto client = http::Client::create(settings());
    ASSERT_TRUE(client.ok());
    http::Request raw = request();
    raw.url = server.url("/bucket/a/../b%2Fc?x=1");
    raw.path_as_is = true;
    ASSERT_TRUE(client->send(raw).ok());
    http::Request normal = raw;
    normal.path_as_is = false;
    ASSERT_TRUE(client->send(normal).ok());
    http::Request post = request("POST");
    post.url = server.url("/post");
    post.body = R"({"a":1})";
    post.headers = {{"Content-Type", "application/json"}, {"X-Extra", "yes"}};
    ASSERT_TRUE(client->send(post).ok());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/bucket/a/../b%2Fc?x=1");
    EXPECT_EQ(seen[1].target, "/bucket/b%2Fc?x=1");
    EXPECT_EQ(seen[2].method, "POST");
    EXPECT_EQ(seen[2].body, R"({"a":1})");
    EXPECT_EQ(seen[2].header("X-Extra"), "yes");
    EXPECT_EQ(seen[2].header("Expect"), std::nullopt);
}

TEST(HttpLayerRequests, StreamStopsWhenTheReceiverSaysSo) {
    HttpsServer server;
    server.set_routes({body_of(1'000'000)});
    auto client = http::Client::create(settings());
    ASSERT_TRUE(client.ok());
    http::Request req = request();
    req.url = server.url("/blob");
    std::size_t seen = 0;
    auto stopped_at_head = client->stream(req, [](const http::Response& h) { return h.status != 200; },
                                          [&](std::string_view c) { return (seen += c.size(), true); });
    ASSERT_FALSE(stopped_at_head.ok());
    EXPECT_EQ(stopped_at_head.error().kind, http::ErrorKind::Aborted);
    EXPECT_EQ(stopped_at_head.error().status, 200);
    EXPECT_EQ(seen, 0u);
    auto whole = client->stream(req, nullptr, [&](std::string_view c) { return (seen += c.size(), true); });
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(seen, 1'000'000u);
    EXPECT_TRUE(whole->body.empty());
}

// A receiver that throws (a full disk, no memory) ends its transfer; the exception reaches the caller once the
// transfer library has returned, and the client goes on working, also on the same thread.
TEST(HttpLayerRequests, AReceiverThatThrowsEndsTheTransferAndTheCallerGetsTheException) {
    HttpsServer server;
    server.set_routes({body_of(1'000'000, Route::Length::Chunked)});
    auto client = http::Client::create(settings());
    ASSERT_TRUE(client.ok());
    http::Request req = request();
    req.url = server.url("/blob");
    auto throws_at_head = [](const http::Response&) -> bool { throw std::runtime_error("at the head"); };
    auto throws_in_body = [](std::string_view) -> bool { throw std::runtime_error("in the body"); };
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW((void)client->stream(req, throws_at_head, nullptr), std::runtime_error);
        EXPECT_THROW((void)client->stream(req, nullptr, throws_in_body), std::runtime_error);
        auto whole = client->send(req);
        ASSERT_TRUE(whole.ok()) << whole.error().text;
        EXPECT_EQ(whole->body.size(), 1'000'000u);
    }
}

TEST(HttpLayerSharing, CopiesOfOneClientRunAtTheSameTime) {
    HttpsServer server;
    server.set_routes({Route::answer("GET", "/images/a.png", 200, "PNG")});
    auto shared = http::Client::create(settings());
    ASSERT_TRUE(shared.ok());
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([copy = *shared, &good, url = server.url("/images/a.png")] {
            http::Request req;
            req.url = url;
            for (int i = 0; i < 5; ++i) {
                auto res = copy.send(req);
                good += res && res->body == "PNG";
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 20);
    EXPECT_EQ(server.requests().size(), 20u);
}

// Sixteen threads sending one request after another on copies of one client, as the download workers do: each
// request goes out on a connection that is already open where one is free, so no more connections open than
// requests ran at once, whatever the client keeps idle.
TEST(HttpLayerSharing, RequestsReuseTheConnectionsOfEarlierOnes) {
    HttpsServer server;
    server.set_routes({Route::answer("GET", "/object", 200, "x")});
    auto s = settings();
    s.max_idle_connections = 12;  // as the download client
    auto client = http::Client::create(s);
    ASSERT_TRUE(client.ok());
    constexpr int kThreads = 16, kEach = 25;
    std::atomic<int> good{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([copy = *client, &good, url = server.url("/object")] {
                http::Request req;
                req.url = url;
                for (int i = 0; i < kEach; ++i) good += copy.send(req).ok();
            });
    }
    ASSERT_EQ(good.load(), kThreads * kEach);
    std::set<int> connections;
    for (const auto& r : server.requests()) connections.insert(r.peer_port);
    RecordProperty("connections", static_cast<int>(connections.size()));
    EXPECT_LE(connections.size(), static_cast<std::size_t>(kThreads)) << "for " << kThreads * kEach << " requests";
}

// ---- redirects ----

// Two trusted servers on two ports of 127.0.0.1, so two origins, and a plain http one.
class Redirects : public ::testing::Test {
protected:
    http::Request following(std::string url, std::string method = "GET") {
        http::Request r = request(std::move(method));
        r.url = std::move(url);
        r.redirects = http::Redirects::Follow;
        return r;
    }
    std::vector<qm::test::LoggedRequest> requests_for(std::string_view path) const {
        std::vector<qm::test::LoggedRequest> out;
        for (const HttpsServer* s : {&first, &second, &plain})
            for (auto& r : s->requests())
                if (r.path == path) out.push_back(r);
        return out;
    }

    HttpsServer first, second, plain{HttpsServer::Mode::Plain};
    http::Client client = *http::Client::create(settings());
};

Route final_answer(const std::string& path) {
    Route r = Route::answer("*", path, 200, "PNG");
    r.headers.emplace_back("ETag", "\"final\"");
    return r;
}

// A chain of `hops` redirects of every kind, first on one server (relative Locations), then on the other, ending
// in "/final" on the server of the last hop. Every redirect carries an entity tag of its own.
void serve_chain(HttpsServer& a, HttpsServer& b, int hops) {
    const int statuses[] = {301, 302, 303, 307, 308};
    std::vector<Route> on_a, on_b;
    auto server_of = [&](int i) { return i < hops / 2 ? &a : &b; };
    for (int i = 0; i < hops; ++i) {
        std::string next = i + 1 == hops ? "/final" : "/hop/" + std::to_string(i + 1);
        HttpsServer* next_server = i + 1 == hops ? server_of(i) : server_of(i + 1);
        std::string location = next_server == server_of(i) ? next : next_server->url(next);
        Route hop = Route::redirect("/hop/" + std::to_string(i), location, statuses[i % 5]);
        hop.headers.emplace_back("ETag", "\"redirect\"");
        (server_of(i) == &a ? on_a : on_b).push_back(hop);
    }
    (server_of(hops - 1) == &a ? on_a : on_b).push_back(final_answer("/final"));
    a.set_routes(on_a);
    b.set_routes(on_b);
}

TEST_F(Redirects, EveryKindIsFollowedToTheFinalAnswerWhichAloneIsSeen) {
    serve_chain(first, second, http::kMaxRedirects);
    std::vector<long> heads;
    std::string body;
    auto got = client.stream(
        following(first.url("/hop/0")),
        [&](const http::Response& head) {
            heads.push_back(head.status);
            EXPECT_EQ(head.header("etag"), "\"final\"");
            return true;
        },
        [&](std::string_view chunk) { return (body.append(chunk), true); });
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->header("etag"), "\"final\"");
    EXPECT_EQ(heads, std::vector<long>{200});
    EXPECT_EQ(body, "PNG");
    EXPECT_EQ(first.requests().size() + second.requests().size(), std::size_t(http::kMaxRedirects + 1));
    // The bodies of the redirects were read to their end: each server's hops share one connection.
    for (const HttpsServer* s : {&first, &second}) {
        std::set<int> connections;
        for (const auto& r : s->requests()) connections.insert(r.peer_port);
        EXPECT_EQ(connections.size(), 1u);
    }

    first.clear_requests();
    second.clear_requests();
    auto head = client.send(following(first.url("/hop/0"), "HEAD"));
    ASSERT_TRUE(head.ok()) << head.error().text;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("etag"), "\"final\"");
    for (const HttpsServer* s : {&first, &second})
        for (const auto& r : s->requests()) EXPECT_EQ(r.method, "HEAD") << r.target;
    EXPECT_EQ(requests_for("/final").size(), 1u);
}

TEST_F(Redirects, OneMoreThanTheMostFailsTheRequest) {
    serve_chain(first, second, http::kMaxRedirects + 1);
    auto got = client.send(following(first.url("/hop/0")));
    ASSERT_FALSE(got.ok()) << got->status;
    EXPECT_EQ(got.error().kind, http::ErrorKind::Redirect) << got.error().text;
    EXPECT_EQ(got.error().status, 0);
    EXPECT_EQ(first.requests().size() + second.requests().size(), std::size_t(http::kMaxRedirects + 1));
    EXPECT_TRUE(requests_for("/final").empty());
}

// The whole request's time-out covers every hop, not each one.
TEST_F(Redirects, TheTotalTimeOutSpansTheHops) {
    Route one = Route::redirect("/slow/1", "/slow/2"), two = Route::redirect("/slow/2", "/final");
    Route last = final_answer("/final");
    one.delay = two.delay = last.delay = 400ms;
    first.set_routes({one, two, last});
    http::Request req = following(first.url("/slow/1"));
    req.total_timeout = 1000ms;
    auto got = client.send(req);
    ASSERT_FALSE(got.ok()) << got->status;
    EXPECT_EQ(got.error().kind, http::ErrorKind::Timeout) << got.error().text;
}

struct HopCase {
    std::string name;
    bool from_plain;  // the chain starts on the plain http server, else on the first https one
    // The Location of the redirect, from the https and the plain server's base URLs.
    std::function<std::string(const std::string& https, const std::string& plain)> location;
    bool followed;
};
void PrintTo(const HopCase& c, std::ostream* os) { *os << c.name; }

class RedirectHops : public Redirects, public ::testing::WithParamInterface<HopCase> {};

TEST_P(RedirectHops, LeadOnlyWhereTheRequestMayGo) {
    const auto& p = GetParam();
    const std::string location = p.location(first.base_url(), plain.base_url());
    HttpsServer& start = p.from_plain ? plain : first;
    start.set_routes({Route::redirect("/start", location), final_answer("/final")});
    if (&start != &first) first.set_routes({final_answer("/final")});
    if (&start != &plain) plain.set_routes({final_answer("/final")});
    auto got = client.send(following(start.url("/start")));
    if (p.followed) {
        ASSERT_TRUE(got.ok()) << got.error().text;
        EXPECT_EQ(got->body, "PNG");
        EXPECT_EQ(requests_for("/final").size(), 1u);
    } else {
        ASSERT_FALSE(got.ok()) << got->status;
        EXPECT_EQ(got.error().kind, http::ErrorKind::Redirect) << got.error().text;
        EXPECT_TRUE(requests_for("/final").empty());
    }
}

std::string port_of(const std::string& base) { return base.substr(base.rfind(':') + 1); }

INSTANTIATE_TEST_SUITE_P(
    Hops, RedirectHops,
    ::testing::Values(
        HopCase{"https to https", false, [](auto& https, auto&) { return https + "/final"; }, true},
        HopCase{"https to plain http on this machine", false, [](auto&, auto& plain) { return plain + "/final"; },
                false},
        HopCase{"loopback to another host", false, [](auto&, auto&) { return std::string("https://pictures.invalid/final"); },
                false},
        HopCase{"to another scheme", false,
                [](auto&, auto& plain) { return "ftp://127.0.0.1:" + port_of(plain) + "/final"; }, false},
        HopCase{"to an address that cannot be read", false, [](auto&, auto&) { return std::string("https://bad host/"); },
                false},
        HopCase{"plain http on loopback to loopback", true,
                [](auto&, auto& plain) { return "http://localhost:" + port_of(plain) + "/final"; }, true},
        HopCase{"plain http on loopback to https on loopback", true, [](auto& https, auto&) { return https + "/final"; },
                true},
        HopCase{"plain http on loopback to plain http elsewhere", true,
                [](auto&, auto&) { return std::string("http://pictures.invalid/final"); }, false}));

struct OriginCase {
    std::string name;
    // The origin of the hop away, from the first and the second server.
    std::function<std::string(const HttpsServer& first, const HttpsServer& second)> elsewhere;
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class RedirectAuthorization : public Redirects, public ::testing::WithParamInterface<OriginCase> {};

// The token goes to the first origin (scheme, host and port) only: kept on a hop within it, dropped at the first
// hop away, and not sent again when the chain comes back. Other headers go everywhere.
TEST_P(RedirectAuthorization, GoesToTheFirstOriginOnly) {
    const std::string away = GetParam().elsewhere(first, second);
    Route elsewhere = Route::redirect("/elsewhere", first.url("/back"));
    first.set_routes({Route::redirect("/start", "/same"), Route::redirect("/same", away + "/elsewhere"), elsewhere,
                      final_answer("/back")});
    second.set_routes({elsewhere});
    http::Request req = following(first.url("/start"));
    req.headers = {{"Authorization", "Bearer s3cr3t"}, {"X-Trace", "t1"}};
    auto got = client.send(req);
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got->body, "PNG");
    for (std::string path : {"/start", "/same", "/elsewhere", "/back"}) {
        auto seen = requests_for(path);
        ASSERT_EQ(seen.size(), 1u) << path;
        bool first_origin = path == "/start" || path == "/same";
        EXPECT_EQ(seen[0].header("Authorization"),
                  first_origin ? std::optional<std::string>("Bearer s3cr3t") : std::nullopt)
            << path;
        EXPECT_EQ(seen[0].header("X-Trace"), "t1") << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Origins, RedirectAuthorization,
    ::testing::Values(OriginCase{"another port", [](auto&, auto& second) { return second.base_url(); }}
#ifndef _WIN32
                      // Not on Windows: its TLS layer matches the certificate's one DNS name only, by which the
                      // servers are reached there already (see HttpsServer::base_url); no other name passes.
                      ,
                      OriginCase{"another host name, same port",
                                 [](auto& first, auto&) { return "https://localhost:" + std::to_string(first.port()); }}
#endif
                      ));

// Without the policy a redirect is the response; and only GET and HEAD follow one.
TEST_F(Redirects, AreTheResponseUnlessAGetOrAHeadAsksToFollowThem) {
    first.set_routes({Route::redirect("/start", "/final", 307), final_answer("/final")});
    http::Request plain_get = request();
    plain_get.url = first.url("/start");
    auto got = client.send(plain_get);
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got->status, 307);
    EXPECT_EQ(got->header("location"), "/final");
    http::Request post = following(first.url("/start"), "POST");
    post.body = "{}";
    auto posted = client.send(post);
    ASSERT_TRUE(posted.ok()) << posted.error().text;
    EXPECT_EQ(posted->status, 307);
    EXPECT_TRUE(requests_for("/final").empty());
}

}  // namespace
}  // namespace qm
