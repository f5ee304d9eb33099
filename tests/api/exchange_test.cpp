// The generic exchange against the local HTTPS back end: the success rule, the error mapping and the exact warning
// line of every failure; the client's settings, its shared connection cache and its trust in the system store.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "support/env_guard.hpp"

namespace qm {
namespace {

using namespace api;
using namespace api::test_fixture;
using qm::test::HttpsServer;
using qm::test::Route;

// Trusted and Untrusted choose the mode the test server starts in. Refused starts no server at all
// and points the client at refused_base().
enum class Peer { Trusted, Untrusted, Refused };
enum class Call { Get, Post };

// The peer comes last and has a default, so a row names it only when it differs from a trusted
// server. A row without a warning demands an empty log; it does not mean that the log is ignored.
struct ExchangeCase {
    std::string name;
    Call call;
    Route route;
    std::optional<ApiError> error;  // none: success
    std::optional<std::string> warning;  // the one log line, "{}" for the failing layer's text
    Peer peer = Peer::Trusted;
};
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

// A complete answer to a login. The success branch of the POST rows reads the profile name "bob"
// back from it, so the two must change together.
constexpr std::string_view kAuthData =
    R"({"accessToken":"a","refreshToken":"r","clientToken":"c","accessTokenExpiresAt":"t1","refreshTokenExpiresAt":"t2","profile":{"id":"u","name":"bob"}})";

// Builds an error page whose body cannot be parsed as JSON, which drives the exchange into its
// non-envelope branches. Method and path are parameters because both GET and POST rows use it.
Route html(std::string method, std::string path, int status) {
    Route r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.status = status;
    r.headers = {{"Content-Type", "text/html"}};
    r.body = "<html><head><title>" + std::to_string(status) + "</title></head><body>nginx</body></html>";
    return r;
}

// The paths in these two helpers are the ones get_servers() and login() request. If a call changes
// its path, its route has to follow, or the server has no matching answer.
Route get(int status, std::string body) { return Route::answer("GET", "/catalog/servers", status, std::move(body)); }
Route post(int status, std::string body) {
    return Route::answer("POST", "/launcher/auth/login", status, std::move(body));
}

// Takes the route by value and returns the changed copy, so a row can wrap get() or post() in
// place. Only the stalling rows pass stall_after.
Route with(Route r, Route::Action action, std::uint64_t stall_after = 0) {
    r.action = action;
    r.stall_after = stall_after;
    return r;
}

class Exchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchange, GivesTheResultAndTheWarning) {
    const auto& p = GetParam();
    // Stays empty for a refused peer. It is declared before the client, so at the end of the test
    // the client is destroyed first and the server outlives it.
    std::optional<HttpsServer> server;
    if (p.peer != Peer::Refused) {
        server.emplace(p.peer == Peer::Trusted ? HttpsServer::Mode::Trusted : HttpsServer::Mode::Untrusted);
        server->set_routes({p.route});
    }
    // Only a time-out ends a silent server; every other answer comes, and the patient client waits for it.
    bool silent = p.route.action == Route::Action::Hang || p.route.action == Route::Action::StallBody;
    ApiClient c = client_for(server ? server->base_url() : refused_base(),
                             silent ? silent_server_timeouts() : patient_timeouts());
    // Capturing starts after the client is built, so the lines counted below come from the call
    // alone.
    LogCapture logs;
    std::optional<ApiError> error;
    if (p.call == Call::Get) {
        auto r = c.get_servers();
        if (!r) error = r.error();
        else EXPECT_TRUE(r->empty());
    } else {
        auto r = c.login("bob", "pw", "ct");
        if (!r) error = r.error();
        else EXPECT_EQ(r->profile.name, "bob");
    }
    // Both sides are optionals, so this one line covers both outcomes: an unexpected success, an
    // unexpected failure and a wrong error all compare unequal.
    EXPECT_EQ(error, p.error);
    auto lines = logs.lines();
    if (p.warning) {
        // The fatal form is needed here, because the next line reads lines[0]. It also catches a
        // failure that is logged twice by different layers.
        ASSERT_EQ(lines.size(), 1u) << logs.text();
        EXPECT_TRUE(matches(lines[0], *p.warning)) << lines[0];
    } else {
        EXPECT_TRUE(lines.empty()) << logs.text();
    }
}

const ApiError kConnection = ApiError::connection();

// Success needs three things together: a 2xx status, code 200 in the envelope and data that is not
// null. Status 200 with code 404 is rejected, and so is status 401 with code 200. A readable
// envelope gives its message without a warning, even on a 503. A body that is no envelope gives
// the connection error and one warning, whose wording depends on the call and the status: the 502
// page on GET is reported as a server error, the 404 page as a decoding failure. Null data is the
// quiet case, with a connection error but no log line.
INSTANTIATE_TEST_SUITE_P(
    Matrix, Exchange,
    ::testing::Values(
        ExchangeCase{"2xx, code 200 and data", Call::Get, get(200, envelope(200, "ok", "[]")), {}, {}},
        ExchangeCase{"201 counts as 2xx", Call::Get, get(201, envelope(200, "ok", "[]")), {}, {}},
        ExchangeCase{"data null", Call::Get, get(200, envelope(200, "ok", "null")), kConnection, {}},
        ExchangeCase{"data missing", Call::Get, get(200, envelope(200, "ok")), kConnection, {}},
        ExchangeCase{"2xx with another code", Call::Get, get(200, envelope(404, "  сервер не найден ", "[]")),
                     ApiError::rejected("Сервер не найден"), {}},
        ExchangeCase{"non-2xx with code 200", Call::Get, get(401, envelope(200, "войдите снова", "[]")),
                     ApiError::rejected("Войдите снова"), {}},
        ExchangeCase{"non-2xx with a technical message", Call::Get,
                     get(400, envelope(400, "java.lang.NullPointerException")), kConnection, {}},
        ExchangeCase{"5xx with a readable envelope", Call::Get, get(503, envelope(503, "техработы до 18:00")),
                     ApiError::rejected("Техработы до 18:00"), {}},
        ExchangeCase{"5xx HTML", Call::Get, html("GET", "/catalog/servers", 502), kConnection,
                     R"(WARN API server error with non-JSON response status="502 Bad Gateway" path=/catalog/servers)"},
        ExchangeCase{"4xx HTML", Call::Get, html("GET", "/catalog/servers", 404), kConnection,
                     R"(WARN API response could not be decoded: {} status="404 Not Found" path=/catalog/servers)"},
        ExchangeCase{"2xx, envelope without message", Call::Get, get(200, R"({"code":200,"data":[]})"), kConnection,
                     R"(WARN API response could not be decoded: {} status="200 OK" path=/catalog/servers)"},
        ExchangeCase{"2xx, code a string", Call::Get, get(200, R"({"code":"200","message":"","data":[]})"),
                     kConnection, R"(WARN API response could not be decoded: {} status="200 OK" path=/catalog/servers)"},
        ExchangeCase{"2xx, one faulty row", Call::Get, get(200, envelope(200, "", R"([{"id":1}])")), kConnection,
                     R"(WARN API response could not be decoded: {} status="200 OK" path=/catalog/servers)"},
        ExchangeCase{"POST success", Call::Post, post(200, envelope(200, "ok", kAuthData)), {}, {}},
        ExchangeCase{"POST rejected", Call::Post, post(400, envelope(401, "неверный пароль")),
                     ApiError::rejected("Неверный пароль"), {}},
        ExchangeCase{"POST data null", Call::Post, post(200, envelope(200, "ok", "null")), kConnection, {}},
        ExchangeCase{"POST 5xx HTML", Call::Post, html("POST", "/launcher/auth/login", 503), kConnection,
                     R"(WARN POST server error with non-JSON response status="503 Service Unavailable" path=/launcher/auth/login)"},
        ExchangeCase{"POST 4xx HTML", Call::Post, html("POST", "/launcher/auth/login", 404), kConnection,
                     "WARN POST json error: {}"},
        ExchangeCase{"GET, refused port", Call::Get, {}, kConnection, "WARN GET transport error: {}", Peer::Refused},
        ExchangeCase{"POST, refused port", Call::Post, {}, kConnection, "WARN POST transport error: {}",
                     Peer::Refused},
        ExchangeCase{"dropped connection", Call::Get, with(get(200, ""), Route::Action::Drop), kConnection,
                     "WARN GET transport error: {}"},
        ExchangeCase{"server that never answers", Call::Get, with(get(200, ""), Route::Action::Hang), kConnection,
                     "WARN GET transport error: {}"},
        ExchangeCase{"body that stalls", Call::Get,
                     with(get(200, envelope(200, "ok", "[]")), Route::Action::StallBody, 5), kConnection,
                     "WARN GET bytes read error: {}"},
        ExchangeCase{"POST body that stalls", Call::Post,
                     with(post(200, envelope(200, "ok", kAuthData)), Route::Action::StallBody, 5), kConnection,
                     "WARN POST bytes read error: {}"},
        ExchangeCase{"certificate the system store does not trust", Call::Get, get(200, envelope(200, "ok", "[]")),
                     kConnection, "WARN GET transport error: {}", Peer::Untrusted}));

// GoogleTest builds a new fixture object for each test, so every test has its own server and its
// request list starts empty.
class ExchangeWithServer : public ::testing::Test {
protected:
    HttpsServer server;
};

TEST_F(ExchangeWithServer, BaseUrlLosesEveryTrailingSlash) {
    server.set_routes({get(200, envelope(200, "ok", "[]"))});
    // The call paths begin with a slash themselves. With the suffix "///" left in place the
    // request target would be "////catalog/servers", which is why the targets the server saw are
    // checked as well as base_url.
    for (std::string suffix : {"/", "///"}) {
        ApiClient c = client_for(server.base_url() + suffix);
        EXPECT_EQ(c.base_url, server.base_url());
        EXPECT_TRUE(c.get_servers().ok());
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) EXPECT_EQ(r.target, "/catalog/servers");
}

TEST_F(ExchangeWithServer, SendsTheUserAgentAndTheTokenOfTheHandleOnly) {
    server.set_routes({get(200, envelope(200, "ok", "[]")), post(200, envelope(200, "ok", kAuthData))});
    ApiClient plain = client_for(server.base_url());
    ApiClient signed_in = plain.with_auth("tok-1");
    // with_auth() is called on a temporary copy, so signed_in must still send tok-1 after this
    // handle exists. The requests below run only once all three handles are made, which would show
    // a token leaking from one into another.
    ApiClient replaced = ApiClient(signed_in).with_auth("tok-2");
    ASSERT_TRUE(plain.get_servers().ok());
    ASSERT_TRUE(signed_in.get_servers().ok());
    ASSERT_TRUE(signed_in.login("bob", "pw", "ct").ok());
    ASSERT_TRUE(replaced.get_servers().ok());
    auto r = server.requests();
    // The indexing below relies on this count, and the order of the entries is the order of the
    // four calls above.
    ASSERT_EQ(r.size(), 4u);
    for (const auto& q : r) EXPECT_EQ(q.header("User-Agent"), "QuillMarshLauncher/0.1.0");
    EXPECT_EQ(r[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(r[1].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r[2].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r[2].header("Content-Type"), "application/json");
    // Compared as text, so the key order and the absence of spaces are part of the expectation,
    // not just the JSON values.
    EXPECT_EQ(r[2].body, R"({"username":"bob","password":"pw","clientToken":"ct"})");
    EXPECT_EQ(r[3].header("Authorization"), "Bearer tok-2");
}

TEST_F(ExchangeWithServer, TokenWithALineBreakIsNeverSent) {
    server.set_routes({get(200, envelope(200, "ok", "[]"))});
    LogCapture logs;
    // Written out as is, the CR LF in the token would end the Authorization header and turn the
    // rest into a header of its own. The call has to fail before any request reaches the server,
    // and it ends like a transport failure: connection error and one warning, without the token in
    // it.
    auto r = client_for(server.base_url()).with_auth("s3cr3t\r\nX-Injected: 1").get_servers();
    EXPECT_EQ(r.error(), ApiError::connection());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(logs.text().find("s3cr3t"), std::string::npos) << logs.text();
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(matches(logs.lines()[0], "WARN GET transport error: {}"));
}

// The port is the client's end of the TCP connection, so equal ports mean the same connection. The
// calls run one after another, which leaves the first connection idle and ready for the copy. The
// third handle has the same address and still opens its own.
TEST_F(ExchangeWithServer, CopiesShareOneConnectionCache) {
    server.set_routes({get(200, envelope(200, "ok", "[]"))});
    ApiClient a = client_for(server.base_url());
    ApiClient copy = a;
    ApiClient other = client_for(server.base_url());
    ASSERT_TRUE(a.get_servers().ok());
    ASSERT_TRUE(copy.get_servers().ok());
    ASSERT_TRUE(other.get_servers().ok());
    auto r = server.requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].peer_port, r[1].peer_port);  // the copy reused the kept-alive connection
    EXPECT_NE(r[0].peer_port, r[2].peer_port);  // another handle has its own cache
}

// The back-end calls take their answer from the address they were given: a redirect, also one to the same
// server, is the answer (the pictures and the self-update are the ones that follow).
TEST_F(ExchangeWithServer, NoRedirectIsFollowed) {
    // The status is outside 2xx, so the envelope counts as a rejection and its message becomes the
    // error text, with the first letter upper-cased.
    Route moved = get(302, envelope(302, "перемещено"));
    moved.headers.emplace_back("Location", server.url("/elsewhere"));
    // A 307 asks a following client to repeat the same method and body, so the POST is covered by
    // a redirect that would keep it a POST.
    Route moved_post = post(307, envelope(307, "перемещено"));
    moved_post.headers.emplace_back("Location", server.url("/elsewhere"));
    // The target takes any method and answers with success, so a followed redirect would really
    // arrive here and show up as an extra request in the list below.
    Route elsewhere = Route::answer("*", "/elsewhere", 200, envelope(200, "ok", kAuthData));
    server.set_routes({moved, moved_post, elsewhere});
    ApiClient c = client_for(server.base_url()).with_auth("tok");
    EXPECT_EQ(c.get_servers().error(), ApiError::rejected("Перемещено"));
    EXPECT_EQ(c.login("bob", "pw", "ct").error(), ApiError::rejected("Перемещено"));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& r : seen) EXPECT_NE(r.path, "/elsewhere");
}

TEST_F(ExchangeWithServer, TakesTheProxyFromTheEnvironment) {
    HttpsServer proxy(HttpsServer::Mode::Plain);
    // The lambda limits the changed environment to creating the client and making its one call.
    // The guard is gone before the checks run.
    auto r = [&] {
        // Both spellings of the exclusion list are cleared, because a value inherited from the
        // machine could exempt the local address and let the call bypass the proxy.
        test::EnvGuard env({{"https_proxy", proxy.base_url()}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}});
        return client_for(server.base_url()).get_servers();
    }();
    EXPECT_EQ(r.error(), ApiError::connection());  // the test proxy refuses the tunnel
    auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "CONNECT");
    EXPECT_EQ(seen[0].target, server.base_url().substr(std::string_view("https://").size()));
    EXPECT_TRUE(server.requests().empty());
}

TEST(ClientSettings, AreTheProductsOwn) {
    auto api = api_client_settings();
    EXPECT_EQ(api.connect_timeout, std::chrono::seconds(8));
    EXPECT_EQ(api.total_timeout, std::chrono::seconds(20));
    EXPECT_EQ(api.tcp_keepalive, std::chrono::seconds(15));
    EXPECT_EQ(api.idle_timeout, std::chrono::seconds(30));
    EXPECT_EQ(api.max_idle_connections, std::nullopt);
    EXPECT_EQ(api.user_agent, "QuillMarshLauncher/0.1.0");
    auto dl = download_client_settings();
    EXPECT_EQ(dl.connect_timeout, std::chrono::seconds(10));
    // The download client has no limit on the whole transfer, only on connecting. This is also the
    // setting by which the creation test below tells the two clients apart.
    EXPECT_EQ(dl.total_timeout, std::nullopt);
    EXPECT_EQ(dl.tcp_keepalive, std::chrono::seconds(15));
    EXPECT_EQ(dl.idle_timeout, std::chrono::seconds(30));
    EXPECT_EQ(dl.max_idle_connections, 12);
    EXPECT_EQ(dl.user_agent, "QuillMarshLauncher/0.1.0");
}

TEST(ClientCreation, FailsOnlyWhenTheApiClientCannotBeBuilt) {
    // Returns a factory that fails for one of the two clients and builds the other for real. The
    // API client is recognised by having a total time-out. With api_fails false, the download
    // settings give is_api false, the two are equal and that client fails; with true, the API
    // client does.
    auto failing_when = [](bool api_fails) {
        return [api_fails](const http::ClientSettings& s) -> Result<http::Client, http::Error> {
            bool is_api = s.total_timeout.has_value();
            if (is_api == api_fails) return err(http::Error{http::ErrorKind::Setup, "no cache today"});
            return http::Client::create(s);
        };
    };
    LogCapture logs;
    ClientOptions options;
    options.factory = failing_when(false);  // the download client fails
    auto c = ApiClient::create("https://127.0.0.1:1/", options);
    ASSERT_TRUE(c.ok());
    // The download settings have no total time-out, so finding 20 seconds here proves that the API
    // client took the place.
    EXPECT_EQ(c->download_client.settings().total_timeout, std::chrono::seconds(20));  // the API client stands in
    EXPECT_TRUE(logs.lines().empty());

    options.factory = failing_when(true);
    auto failed = ApiClient::create("https://127.0.0.1:1/", options);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), ApiError::connection());
    // The capture spans both halves of the test. The exact list therefore also confirms that the
    // failed download client left no line behind.
    EXPECT_EQ(logs.lines(), std::vector<std::string>{"WARN Failed to build HTTP client: no cache today"});
}

// Only slashes at the very end are removed. Upper case, surrounding blanks and the slashes after
// the scheme stay, and a base of nothing but slashes becomes empty. Creating a client does not
// reject such a base.
TEST(ClientCreation, KeepsTheBaseOtherwiseUnchanged) {
    EXPECT_EQ(client_for("HTTPS://Api.Example.ORG/api//").base_url, "HTTPS://Api.Example.ORG/api");
    EXPECT_EQ(client_for(" x ").base_url, " x ");
    EXPECT_EQ(client_for("").base_url, "");
    EXPECT_EQ(client_for("///").base_url, "");
}

}  // namespace
}  // namespace qm
