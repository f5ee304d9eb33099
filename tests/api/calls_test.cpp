// Every back-end call against the local HTTPS back end: the request it sends (method, target, headers, body), its
// result, which calls carry the bearer token, sign-out, the news paging, the slugs as path segments, the head
// picture by entity tag, and that storage credentials never reach the log.
#include <gtest/gtest.h>

#include <functional>

#include "fixture.hpp"

namespace qm {
namespace {

using namespace api;
using namespace api::test_fixture;
using qm::test::HttpsServer;
using qm::test::LoggedRequest;
using qm::test::Route;

// The tokens differ from those the cases send ("rt" and "ct" against "rt2" and "ct2"), so a result
// that merely echoed the request would not pass.
constexpr std::string_view kAuthData =
    R"({"accessToken":"at","refreshToken":"rt2","clientToken":"ct2","accessTokenExpiresAt":"t1","refreshTokenExpiresAt":"t2","profile":{"id":"u1","name":"bob","headUrl":"/heads/bob.png"}})";
constexpr std::string_view kRow =
    R"({"id":1,"slug":"survival","name":"Выживание","summary":"S","minecraftVersion":"1.20.1","status":"ONLINE","serverMode":"pve","difficulty":"hard"})";
constexpr std::string_view kDetail =
    R"({"id":1,"slug":"survival","name":"N","summary":"S","minecraftVersion":"1.20.1","status":"ONLINE","serverMode":"pve","difficulty":"hard","mapSizeBlocks":5000})";
// 3000000000 lies above 2147483647, the largest signed 32-bit number, so a community total read
// into such a field would not come out right.
constexpr std::string_view kSummary =
    R"({"totalOnlinePlayers":3,"totalMaxPlayers":100,"totalServers":1,"onlineServersCount":1,"totalCommunityPlayers":3000000000,"servers":[]})";
constexpr std::string_view kArticle = R"({"id":5,"slug":"patch-notes","title":"Обновление"})";
constexpr std::string_view kStorage =
    R"({"s3Url":"https://s3.local/b","downloadAuthRequired":false,"downloadAuthUsername":"u","downloadAuthPassword":"p"})";

// ---- each call: request and result ----

struct CallCase {
    std::string name;
    // Every case turns its own result type into a string, which lets calls with different types
    // share one table.
    std::function<std::string(const ApiClient&)> call;  // the result in short
    std::string method, target;
    std::string answer;  // the envelope the back end answers with
    std::string result;
    std::optional<std::string> body;  // the request body, when the call sends one
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

// Callers name T themselves: it cannot be deduced through the std::function parameter from a
// lambda. With T given, the lambda simply converts.
template <class T>
std::string outcome(const Result<T, ApiError>& r, const std::function<std::string(const T&)>& show) {
    // A failure becomes text too, so a failed call shows its error in the comparison and an empty
    // result is never dereferenced.
    return r ? show(*r) : "error: " + r.error().text();
}

class EachCall : public ::testing::TestWithParam<CallCase> {
protected:
    // GoogleTest builds a new fixture for each case, so every case starts with a server of its own
    // and the request count below covers that case alone.
    HttpsServer server;
};

// Runs one row of the table: the server answers the expected method and target with the row's
// envelope, the call's result is compared in its short form, and then the request the server
// recorded is checked.
TEST_P(EachCall, SendsItsRequestAndReadsItsAnswer) {
    const auto& p = GetParam();
    server.set_routes({Route::answer(p.method, p.target, 200, p.answer)});
    EXPECT_EQ(p.call(client_for(server.base_url())), p.result);
    auto r = server.requests();
    // One request also means no repeat. The logout row calls a second time only to fetch the error
    // text after a failure, so its success leaves one request as well.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].method, p.method);
    EXPECT_EQ(r[0].target, p.target);
    if (p.body) {
        // The body is compared as text, so the order of the members and the absence of blanks
        // count, not only the values.
        EXPECT_EQ(r[0].body, *p.body);
        EXPECT_EQ(r[0].header("Content-Type"), "application/json");
    } else {
        EXPECT_EQ(r[0].body, "");
    }
}

// Each row gives the call, the method and target it must use, the answer served, and the short
// result expected from it. Rows that end after the result leave `body` empty, which makes the test
// demand a request without one.
INSTANTIATE_TEST_SUITE_P(
    Calls, EachCall,
    ::testing::Values(
        CallCase{"login",
                 [](const ApiClient& c) {
                     // "bob/ct2" joins a nested member with a top-level one. The empty password
                     // must go out as an empty string rather than be left out.
                     return outcome<AuthResponse>(c.login("bob", "", "ct"),
                                                  [](const auto& a) { return a.profile.name + "/" + a.client_token; });
                 },
                 "POST", "/launcher/auth/login", envelope(200, "ok", kAuthData), "bob/ct2",
                 R"({"username":"bob","password":"","clientToken":"ct"})"},
        CallCase{"refresh",
                 [](const ApiClient& c) {
                     return outcome<AuthResponse>(c.refresh("rt", "ct"),
                                                  [](const auto& a) { return a.refresh_token; });
                 },
                 "POST", "/launcher/auth/refresh", envelope(200, "ok", kAuthData), "rt2",
                 R"({"refreshToken":"rt","clientToken":"ct"})"},
        CallCase{"logout",
                 [](const ApiClient& c) { return c.logout("rt").ok() ? std::string("ok") : c.logout("rt").error().text(); },
                 "POST", "/launcher/auth/logout", envelope(200, "ok"), "ok", R"({"refreshToken":"rt"})"},
        CallCase{"servers",
                 [](const ApiClient& c) {
                     // at(0) throws on an empty list instead of reading past its end, so a lost
                     // row fails the case cleanly.
                     return outcome<std::vector<CatalogServerItem>>(c.get_servers(),
                                                                    [](const auto& v) { return v.at(0).name; });
                 },
                 "GET", "/catalog/servers", envelope(200, "ok", "[" + std::string(kRow) + "]"), "Выживание"},
        CallCase{"server detail",
                 [](const ApiClient& c) {
                     // The size is optional in the result: were it dropped while reading, this
                     // would give "0" and not the expected "5000".
                     return outcome<CatalogServerDetail>(c.get_server_detail("survival"), [](const auto& d) {
                         return std::to_string(d.map_size_blocks.value_or(0));
                     });
                 },
                 "GET", "/catalog/servers/survival", envelope(200, "ok", kDetail), "5000"},
        CallCase{"monitoring",
                 [](const ApiClient& c) {
                     return outcome<MonitoringSummary>(c.get_monitoring(), [](const auto& m) {
                         return std::to_string(m.total_community_players);
                     });
                 },
                 "GET", "/catalog/monitoring", envelope(200, "ok", kSummary), "3000000000"},
        CallCase{"news page",
                 [](const ApiClient& c) {
                     // The total comes from the answer and not from counting: the page has no
                     // items, yet 7 is expected.
                     return outcome<NewsListResponse>(c.get_news(3, 0),
                                                      [](const auto& n) { return std::to_string(n.total); });
                 },
                 "GET", "/news?limit=3&offset=0", envelope(200, "ok", R"({"items":[],"total":7})"), "7"},
        CallCase{"news article",
                 [](const ApiClient& c) {
                     return outcome<NewsArticleItem>(c.get_news_article("patch-notes"),
                                                     [](const auto& a) { return a.title; });
                 },
                 "GET", "/news/patch-notes", envelope(200, "ok", kArticle), "Обновление"},
        CallCase{"storage settings",
                 [](const ApiClient& c) {
                     return outcome<StorageConfig>(c.get_storage_config(), [](const auto& s) { return s.s3_url; });
                 },
                 "GET", "/catalog/storage-config", envelope(200, "ok", kStorage), "https://s3.local/b"},
        CallCase{"launcher downloads",
                 [](const ApiClient& c) {
                     // The answer has no Linux address. It must read as an empty string and not
                     // fail the whole call, hence the expected text that ends with the bar.
                     return outcome<LauncherDownloads>(c.get_launcher_downloads(),
                                                       [](const auto& d) { return d.windows_url + "|" + d.linux_url; });
                 },
                 "GET", "/catalog/launcher-downloads", envelope(200, "ok", R"({"windowsUrl":"https://dl/x.exe"})"),
                 "https://dl/x.exe|"}));

// ---- the bearer token ----

struct TokenCase {
    std::string name;
    // The base address is passed in because the content picture is fetched by a full address, and
    // the server's port is not known when the table is built.
    std::function<void(const ApiClient&, const std::string& base)> call;
    bool carries_token;  // when the handle holds one
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class BearerToken : public ::testing::TestWithParam<TokenCase> {
protected:
    HttpsServer server;
};

// Makes the same call twice, first through a handle without a token and then through one that
// holds "player-token", and compares the Authorization headers the server saw.
TEST_P(BearerToken, GoesOnlyWithTheCallsThatCarryIt) {
    // One route serves the whole table. Its envelope has no payload, which is enough here: the
    // cases discard their results and only the sent headers count.
    Route any = Route::answer("*", "/", 200, envelope(200, "ok"));
    any.prefix = true;
    server.set_routes({any});
    ApiClient anonymous = client_for(server.base_url());
    GetParam().call(anonymous, server.base_url());
    GetParam().call(anonymous.with_auth("player-token"), server.base_url());
    auto r = server.requests();
    ASSERT_EQ(r.size(), 2u);
    // Comparing with nullopt asks for the header to be absent; an empty Authorization header would
    // fail.
    EXPECT_EQ(r[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(r[1].header("Authorization"),
              GetParam().carries_token ? std::optional<std::string>("Bearer player-token") : std::nullopt);
}

// Sign-out and the two picture calls are the rows marked false. Sign-in and refresh do send a
// token the handle still holds. A picture's address may lead to another host, and the access token
// must not travel there.
INSTANTIATE_TEST_SUITE_P(
    Calls, BearerToken,
    ::testing::Values(
        TokenCase{"login", [](const ApiClient& c, auto&) { (void)c.login("u", "p", "c"); }, true},
        TokenCase{"refresh", [](const ApiClient& c, auto&) { (void)c.refresh("r", "c"); }, true},
        TokenCase{"logout", [](const ApiClient& c, auto&) { (void)c.logout("r"); }, false},
        TokenCase{"servers", [](const ApiClient& c, auto&) { (void)c.get_servers(); }, true},
        TokenCase{"server detail", [](const ApiClient& c, auto&) { (void)c.get_server_detail("s"); }, true},
        TokenCase{"monitoring", [](const ApiClient& c, auto&) { (void)c.get_monitoring(); }, true},
        TokenCase{"news", [](const ApiClient& c, auto&) { (void)c.get_news(6, 0); }, true},
        TokenCase{"news article", [](const ApiClient& c, auto&) { (void)c.get_news_article("a"); }, true},
        TokenCase{"storage settings", [](const ApiClient& c, auto&) { (void)c.get_storage_config(); }, true},
        TokenCase{"launcher downloads", [](const ApiClient& c, auto&) { (void)c.get_launcher_downloads(); }, true},
        TokenCase{"head picture",
                  [](const ApiClient& c, auto&) { (void)c.fetch_image_if_modified("/heads/bob.png", "abc"); }, false},
        TokenCase{"content picture",
                  [](const ApiClient& c, const std::string& base) { (void)c.fetch_bytes(base + "/images/a.png"); },
                  false}));

// ---- sign-out ----

class SignOut : public ::testing::Test {
protected:
    HttpsServer server;
    // Serves the given route at the sign-out address and signs out once. The handle holds an
    // access token on purpose: a request without the Authorization header then shows that sign-out
    // leaves it off, not that there was none.
    Result<Unit, ApiError> logout_with(Route r, std::string_view token = "rt",
                                       const ClientOptions& options = patient_timeouts()) {
        // Method and path are overwritten here, which is why the tests below pass empty strings
        // for both.
        r.method = "POST";
        r.path = "/launcher/auth/logout";
        server.set_routes({r});
        return client_for(server.base_url(), options).with_auth("access").logout(token);
    }
};

TEST_F(SignOut, SucceedsWithoutPayloadAndNeverSendsTheAccessToken) {
    LogCapture logs;
    EXPECT_TRUE(logout_with(Route::answer("", "", 200, envelope(200, "ok"))).ok());
    // A payload that nobody asked for must be ignored rather than make the sign-out fail.
    EXPECT_TRUE(logout_with(Route::answer("", "", 200, envelope(200, "ok", R"({"any":[1]})"))).ok());
    // An empty refresh token is still sent, as an empty string, and not stopped on the client's
    // side.
    EXPECT_TRUE(logout_with(Route::answer("", "", 200, envelope(200, "ok")), "").ok());
    auto r = server.requests();
    // The server lives as long as the test, so the three sign-outs above are all in its record, in
    // the order they were made.
    ASSERT_EQ(r.size(), 3u);
    for (const auto& q : r) EXPECT_EQ(q.header("Authorization"), std::nullopt);
    EXPECT_EQ(r[0].body, R"({"refreshToken":"rt"})");
    EXPECT_EQ(r[2].body, R"({"refreshToken":""})");
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(SignOut, ServerErrorFailsWithoutReadingTheBody) {
    LogCapture logs;
    // The body never comes: a client that read it would wait for its time-out and log a read error.
    Route stalled = Route::answer("", "", 503, envelope(200, "ok"));
    // Used with the patient time-outs, so waiting for this body would be slow as well as logged.
    stalled.action = Route::Action::StallBody;
    EXPECT_EQ(logout_with(stalled).error(), ApiError::connection());
    // The body here is complete and reports success with code 200, but the HTTP status of 500
    // decides.
    EXPECT_EQ(logout_with(Route::answer("", "", 500, envelope(200, "ok"))).error(), ApiError::connection());
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
}

// Covers answers that arrive but do not confirm the sign-out: a refusal with a message, a refusal
// without one, a body that is not JSON, and a body that stops midway. None of them may leave a
// line in the log.
TEST_F(SignOut, RejectionAndUnreadableAnswers) {
    LogCapture logs;
    // The back end's message is shown to the player with its first letter raised, which has to
    // work for a Cyrillic letter of two bytes in UTF-8.
    EXPECT_EQ(logout_with(Route::answer("", "", 400, envelope(400, "сессия уже завершена"))).error(),
              ApiError::rejected("Сессия уже завершена"));
    // The HTTP status is 200 but the envelope says 401. Its message is only blanks, so there is
    // nothing to show and the general connection error takes its place.
    EXPECT_EQ(logout_with(Route::answer("", "", 200, envelope(401, "  "))).error(), ApiError::connection());
    EXPECT_EQ(logout_with(Route::answer("", "", 200, "<html>")).error(), ApiError::connection());
    Route stalled = Route::answer("", "", 200, envelope(200, "ok"));
    stalled.action = Route::Action::StallBody;
    // Three bytes arrive and then nothing more; the short time-outs passed below end the wait.
    stalled.stall_after = 3;
    EXPECT_EQ(logout_with(stalled, "rt", silent_server_timeouts()).error(), ApiError::connection());
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
}

// The counterpart to the silent failures above: when no answer comes at all, exactly one warning
// is written.
TEST(SignOutTransport, NoAnswerIsLogged) {
    LogCapture logs;
    EXPECT_EQ(client_for(refused_base()).logout("rt").error(), ApiError::connection());
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(matches(logs.lines()[0], "WARN Logout transport error: {}")) << logs.text();
}

// ---- paths built from arguments ----

struct PathCase {
    std::string name;
    std::function<void(const ApiClient&)> call;
    std::string target;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class RequestTarget : public ::testing::TestWithParam<PathCase> {
protected:
    HttpsServer server;
};

// Checks only how arguments become a request target. No route is set and the cases drop the
// result, so what the server answers does not matter.
TEST_P(RequestTarget, IsBuiltFromTheArguments) {
    server.set_routes({});
    GetParam().call(client_for(server.base_url()));
    auto r = server.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].target, GetParam().target);
}

// Makes a row for the news list, named after its two numbers. The lambda copies its captures,
// since it runs long after these parameters are gone.
PathCase news(std::uint32_t limit, std::uint64_t offset, std::string target) {
    return {"news " + std::to_string(limit) + "/" + std::to_string(offset),
            [=](const ApiClient& c) { (void)c.get_news(limit, offset); }, std::move(target)};
}
// The slug is captured by value for the same reason; the client receives it raw, and `target`
// holds the escaped form expected on the wire.
PathCase article(std::string name, std::string slug, std::string target) {
    return {std::move(name), [=](const ApiClient& c) { (void)c.get_news_article(slug); }, std::move(target)};
}
PathCase detail(std::string name, std::string slug, std::string target) {
    return {std::move(name), [=](const ApiClient& c) { (void)c.get_server_detail(slug); }, std::move(target)};
}

// The limit is held between 1 and 50: 0 becomes 1, and 51 and 1000 become 50, while the offset
// passes unchanged up to the largest 64-bit number. A slug must remain one path segment, so a
// slash turns into %2F and a question mark into %3F; tabs and line breaks vanish. A slug of one or
// two dots alone is a path step and leaves just "/news", but dots within a longer slug stay.
INSTANTIATE_TEST_SUITE_P(
    Paths, RequestTarget,
    ::testing::Values(
        news(0, 0, "/news?limit=1&offset=0"), news(1, 0, "/news?limit=1&offset=0"),
        news(6, 12, "/news?limit=6&offset=12"), news(50, 3, "/news?limit=50&offset=3"),
        news(51, 0, "/news?limit=50&offset=0"), news(1000, 6, "/news?limit=50&offset=6"),
        news(4294967295u, 18446744073709551615ull, "/news?limit=50&offset=18446744073709551615"),
        article("plain slug", "patch-notes-2", "/news/patch-notes-2"),
        article("space", "a b", "/news/a%20b"), article("slash", "a/b", "/news/a%2Fb"),
        article("Cyrillic", "новости", "/news/%D0%BD%D0%BE%D0%B2%D0%BE%D1%81%D1%82%D0%B8"),
        article("query and fragment signs", "a?b#c%d", "/news/a%3Fb%23c%25d"),
        article("tab and line break dropped", "a\tb\nc", "/news/abc"),
        article("one dot", ".", "/news"), article("two dots", "..", "/news"),
        article("dots inside", "v1.2..3", "/news/v1.2..3"),
        detail("plain slug", "survival-1", "/catalog/servers/survival-1"),
        detail("hostile slug stays one segment", "../../launcher/auth/logout",
               "/catalog/servers/..%2F..%2Flauncher%2Fauth%2Flogout"),
        detail("query in a slug", "x?admin=1", "/catalog/servers/x%3Fadmin=1")));

// These bases all change when a URL is normalised: the host is lower-cased or a "/./" step
// disappears, and below the default port is dropped. The calls that append a slug must then fail
// without sending or logging anything.
TEST(RequestTargetBase, NormalisedBaseFailsWithoutARequest) {
    HttpsServer server;
    server.set_routes({});
    LogCapture logs;
    for (std::string base : {"https://LocalHost:" + std::to_string(server.port()),
                             "https://localhost:" + std::to_string(server.port()) + "/api/./x"}) {
        ApiClient c = client_for(base);
        EXPECT_EQ(c.get_news_article("a").error(), ApiError::connection()) << base;
        EXPECT_EQ(c.get_server_detail("a").error(), ApiError::connection()) << base;
    }
    // 443 is the default port of https, so normalising removes it. Nothing needs to listen there,
    // as no request is made.
    EXPECT_EQ(client_for("https://127.0.0.1:443").get_news_article("a").error(), ApiError::connection());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
}

// The slug ".." shortens the target to "/news", as in the table above. The server answers with a
// valid list, but a list has none of an article's members, so it must not pass for one.
TEST(RequestTargetBase, DotSlugAsksForTheListAndFails) {
    HttpsServer server;
    server.set_routes({Route::answer("GET", "/news", 200, envelope(200, "ok", R"({"items":[],"total":0})"))});
    EXPECT_EQ(client_for(server.base_url()).get_news_article("..").error(), ApiError::connection());
}

// ---- the player's head picture ----

struct HeadCase {
    std::string name;
    std::string address;  // "@" stands for the server's base URL
    // Kept without its closing quote, and a strong tag without its opening one too; `sent_tag`
    // below is the full form on the wire.
    std::optional<std::string> stored_tag;
    Route route;
    std::string target;
    std::optional<std::string> sent_tag;
    std::optional<ConditionalImage> result;  // none: ApiError::Connection
};
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

// Builds the picture's answer. Without a tag no ETag header is added at all, which differs from
// sending an empty one.
Route head(int status, std::string body, std::optional<std::string> etag) {
    Route r;
    r.method = "GET";
    r.path = "/heads/bob.png";
    r.status = status;
    r.body = std::move(body);
    if (etag) r.headers.emplace_back("ETag", *etag);
    return r;
}

class HeadPicture : public ::testing::TestWithParam<HeadCase> {
protected:
    HttpsServer server;
};

// Fetches the picture once with the remembered tag, then checks three things: the result, a silent
// log even for a 404, and that the single request carried exactly the expected If-None-Match
// header or none.
TEST_P(HeadPicture, IsFetchedAgainOnlyWhenChanged) {
    const auto& p = GetParam();
    server.set_routes({p.route});
    std::string address = p.address;
    // The server's address can only be filled in now, because the table's rows exist before any
    // server does. Addresses without the sign are relative and left for the client to join to its
    // base.
    if (auto at = address.find('@'); at != std::string::npos) address.replace(at, 1, server.base_url());
    LogCapture logs;
    auto got = client_for(server.base_url())
                   .fetch_image_if_modified(address, p.stored_tag ? std::optional<std::string_view>(*p.stored_tag)
                                                                  : std::nullopt);
    // A row without an expected result wants the connection error; an unchanged picture is no
    // failure but an empty ConditionalImage.
    if (p.result) {
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, *p.result);
    } else {
        EXPECT_EQ(got.error(), ApiError::connection());
    }
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
    auto r = server.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].target, p.target);
    EXPECT_EQ(r[0].header("If-None-Match"), p.sent_tag);
}

// Follow a tag both ways. A strong "new" is stored as new and gets both quotes back when sent. A
// weak W/"new" loses only its last quote, and the remaining opening quote is how the stored form
// still shows what it was, so W/"abc goes out as W/"abc". A tag with bytes outside visible ASCII
// is dropped while the picture itself is kept.
INSTANTIATE_TEST_SUITE_P(
    Matrix, HeadPicture,
    ::testing::Values(
        HeadCase{"unchanged: 304", "/heads/bob.png", "abc", head(304, "", "\"abc\""), "/heads/bob.png", "\"abc\"",
                 ConditionalImage{}},
        HeadCase{"weak tag sent as W/\"...\"", "@/heads/bob.png", "W/\"abc", head(304, "", std::nullopt),
                 "/heads/bob.png", "W/\"abc\"", ConditionalImage{}},
        HeadCase{"changed: strong tag unquoted", "heads/bob.png", "old", head(200, "PNG1", "\"new\""),
                 "/heads/bob.png", "\"old\"", ConditionalImage{"PNG1", "new"}},
        HeadCase{"weak tag loses only its closing quote", "@/heads/bob.png", std::nullopt,
                 head(200, "PNG2", "W/\"new\""), "/heads/bob.png", std::nullopt, ConditionalImage{"PNG2", "W/\"new"}},
        HeadCase{"tag of other than visible ASCII is dropped", "/heads/bob.png", std::nullopt,
                 head(200, "PNG3", "\"n\xC3\xA9\""), "/heads/bob.png", std::nullopt, ConditionalImage{"PNG3", {}}},
        HeadCase{"no tag", "/heads/bob.png", std::nullopt, head(200, "", std::nullopt), "/heads/bob.png",
                 std::nullopt, ConditionalImage{"", {}}},
        HeadCase{"404", "/heads/bob.png", "abc", head(404, "missing", std::nullopt), "/heads/bob.png", "\"abc\"",
                 std::nullopt}));

// The head picture behind a redirect: the remembered tag goes to the final host, and the tag kept is the final
// answer's, not the redirect's.
TEST(HeadPictureRedirect, IsFollowedAndTheFinalAnswerCounts) {
    // Two servers, so that the redirect leads to a different origin and each one keeps its own
    // record of requests.
    HttpsServer server, cdn;
    Route moved = Route::redirect("/heads/bob.png", cdn.url("/skins/bob.png"));
    // A decoy: if the client kept the tag of the first answer, the comparison with "new" below
    // would fail.
    moved.headers.emplace_back("ETag", "\"of-the-redirect\"");
    server.set_routes({moved});
    Route changed = head(200, "PNG", "\"new\"");
    changed.path = "/skins/bob.png";
    cdn.set_routes({changed});
    ApiClient c = client_for(server.base_url());
    // value_or turns a failed fetch into an empty image, which differs from the expected one and
    // so fails the check without dereferencing an error.
    EXPECT_EQ(c.fetch_image_if_modified("/heads/bob.png", "old").value_or(ConditionalImage{}),
              (ConditionalImage{"PNG", "new"}));
    Route unchanged = head(304, "", "\"new\"");
    unchanged.path = "/skins/bob.png";
    // Replaces the answer but not the record of requests, so the list read below holds both
    // fetches.
    cdn.set_routes({unchanged});
    auto again = c.fetch_image_if_modified("/heads/bob.png", "new");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, ConditionalImage{});
    auto seen = cdn.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The tag has crossed the redirect: it was given for the first host's address and arrives at
    // the second.
    EXPECT_EQ(seen[0].header("If-None-Match"), "\"old\"");
    EXPECT_EQ(seen[1].header("If-None-Match"), "\"new\"");
}

// Plain http is accepted for the local machine alone. Each address in the loop must fail before a
// connection and without a warning, and the last fetch shows that the allowed case works.
TEST(HeadPictureLimits, RefusedAddressesMakeNoRequest) {
    HttpsServer plain(HttpsServer::Mode::Plain);
    plain.set_routes({head(200, "PNG", std::nullopt)});
    LogCapture logs;
    // A plain http base is not loopback either, so a relative address joined onto it is refused too.
    ApiClient c = client_for("http://api.invalid");
    for (std::string address : {std::string("http://pictures.invalid/heads/bob.png"), std::string("/heads/bob.png"),
                                std::string("http://localhost.invalid/heads/bob.png"),
                                "http://127.0.0.2:" + std::to_string(plain.port()) + "/heads/bob.png"})
        EXPECT_EQ(c.fetch_image_if_modified(address, std::nullopt).error(), ApiError::connection()) << address;
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
    // Plain http to the local machine is allowed.
    auto local = c.fetch_image_if_modified(plain.url("/heads/bob.png"), std::nullopt);
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(local->bytes, "PNG");
    // The one request is the allowed fetch; the refused addresses added none.
    EXPECT_EQ(plain.requests().size(), 1u);
}

TEST(HeadPictureLimits, OversizedAnswerIsRefused) {
    HttpsServer server;
    Route big = head(200, "", std::nullopt);
    // One byte more than allowed, the smallest size that must be refused.
    big.body_size = kMaxPictureBytes + 1;
    // A chunked answer announces no length, so the excess can only be noticed while the body is
    // being read.
    big.length = Route::Length::Chunked;
    server.set_routes({big});
    LogCapture logs;
    // The patient client leaves the 8 MiB room to arrive on a loaded machine: the cap, not the clock, refuses it.
    EXPECT_EQ(client_for(server.base_url()).fetch_image_if_modified("/heads/bob.png", std::nullopt).error(),
              ApiError::connection());
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
}

// Provokes three failures in a fixed order and expects one warning for each in the same order: a
// body that stops, a connection that is refused, and a tag that cannot be sent.
TEST(HeadPictureLimits, FailuresOfTheTransfer) {
    HttpsServer server;
    Route stalled = head(200, "PNGDATA", std::nullopt);
    stalled.action = Route::Action::StallBody;
    // Two of the seven bytes arrive. A part of a picture must give an error and not be returned as
    // the whole.
    stalled.stall_after = 2;
    server.set_routes({stalled});
    LogCapture logs;
    EXPECT_EQ(client_for(server.base_url(), silent_server_timeouts())
                  .fetch_image_if_modified("/heads/bob.png", std::nullopt)
                  .error(),
              ApiError::connection());
    EXPECT_EQ(client_for(refused_base()).fetch_image_if_modified("/heads/bob.png", std::nullopt).error(),
              ApiError::connection());
    // The line break would end the header and begin a second one named X, so the fetch has to fail
    // before anything is sent.
    EXPECT_EQ(client_for(server.base_url()).fetch_image_if_modified("/heads/bob.png", "a\r\nX: 1").error(),
              ApiError::connection());
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 3u) << logs.text();
    // "Read" belongs to an answer that had begun, "fetch" in the next two to a request that got
    // none.
    EXPECT_TRUE(matches(lines[0], "WARN Failed to read image bytes from " + server.url("/heads/bob.png") + ": {}"));
    EXPECT_TRUE(matches(lines[1], "WARN Failed to fetch image from {}"));
    EXPECT_TRUE(matches(lines[2], "WARN Failed to fetch image from " + server.url("/heads/bob.png") + ": {}"));
    EXPECT_EQ(server.requests().size(), 1u);  // the tag with a line break was never sent
}

// ---- storage credentials never reach the log ----

struct SecretCase {
    std::string name;
    int status;
    std::string body;
};
void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class StorageSecrets : public ::testing::TestWithParam<SecretCase> {
protected:
    HttpsServer server;
};

// Each answer is one the client cannot use and must warn about. The marker TOPSECRET stands where
// a credential or a message would be, and the warning must not quote it.
TEST_P(StorageSecrets, StayOutOfEveryWarning) {
    server.set_routes({Route::answer("GET", "/catalog/storage-config", GetParam().status, GetParam().body)});
    LogCapture logs;
    auto r = client_for(server.base_url()).get_storage_config();
    EXPECT_EQ(r.error(), ApiError::connection());
    // Requires the warning to exist; in an empty log the search below would succeed without
    // proving anything.
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.text().find("TOPSECRET"), std::string::npos) << logs.text();
}

// Each row breaks the reading at another point: a raw control character, a byte that is never
// valid in UTF-8, a text that ends early, a member given twice, a number in place of a string, and
// a cut error envelope. An error description that quoted the input near the fault would carry the
// marker into the log.
INSTANTIATE_TEST_SUITE_P(
    Answers, StorageSecrets,
    ::testing::Values(
        SecretCase{"control character inside the secret", 200,
                   "{\"code\":200,\"message\":\"\",\"data\":{\"secretKey\":\"TOPSECRET\x01\"}}"},
        SecretCase{"invalid UTF-8 inside the secret", 200,
                   "{\"code\":200,\"message\":\"\",\"data\":{\"secretKey\":\"TOPSECRET\xFF\"}}"},
        SecretCase{"body cut inside the secret", 200, "{\"code\":200,\"message\":\"\",\"data\":{\"accessKey\":\"TOPSECRET"},
        SecretCase{"secret given twice", 200,
                   envelope(200, "",
                            R"({"s3Url":"u","downloadAuthRequired":true,"downloadAuthUsername":"u","downloadAuthPassword":"TOPSECRET","downloadAuthPassword":"TOPSECRET"})")},
        SecretCase{"secret of the wrong type next to a real one", 200,
                   envelope(200, "",
                            R"({"s3Url":"u","downloadAuthRequired":true,"downloadAuthUsername":"TOPSECRET","downloadAuthPassword":5})")},
        SecretCase{"4xx answer cut in a secret", 404, "{\"code\":404,\"message\":\"TOPSECRET"}));

}  // namespace
}  // namespace qm
