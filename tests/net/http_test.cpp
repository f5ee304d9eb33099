// The HTTP client against the local HTTPS server: the time-outs of the head and of body chunks, body size caps,
// streaming, HEAD, paths sent as they are, what a failure tells about the answer, and copies of one client used
// from several threads.
#include <gtest/gtest.h>

#include <atomic>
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
                     auto r = request();
                     r.total_timeout = 400ms;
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

}  // namespace
}  // namespace qm
