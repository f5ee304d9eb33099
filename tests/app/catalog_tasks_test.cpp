// The catalogue, news, monitoring and picture tasks against the local HTTPS back end: which requests carry the
// player's token, the news offsets, the article path and a base address the URL parser would rewrite, and the
// picture stream (four downloads at once, answers as they end, decoded pictures, built-in pictures without a
// request, nothing at all without a client).
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <fstream>

#include "app/runtime/effect_runner.hpp"
#include "app/core/launcher.hpp"
#include "assets/pictures.hpp"
#include "offscreen_app.hpp"
#include "support/https_server.hpp"
#include "support/support.hpp"
#include "ui/runtime.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fx = app::fx;
namespace msg = app::msg;
using test::HttpsServer;
using test::Route;
using Strings = std::vector<std::string>;

// The data is pasted in as it stands, so it must itself be valid JSON: envelope("{}") gives
// {"code":200,"message":"ok","data":{}}.
std::string envelope(std::string_view data) { return R"({"code":200,"message":"ok","data":)" + std::string(data) + "}"; }

// The messages one task sends when its steps run here: jobs on this thread, streams into a queue.
std::vector<app::Message> run_here(ui::Task task) {
    // The sink and this function share the queue. A stream's producer fills it through the sink,
    // and the loop below empties it once the producer has returned.
    auto queue = std::make_shared<ui::MessageQueue>();
    ui::Sink sink(queue);
    std::vector<app::Message> out;
    // Copies each application message out. Any other message throws instead of being skipped, so a
    // test cannot pass on answers it did not understand.
    auto keep = [&](const ui::Message& m) {
        const auto* a = m.get<app::Message>();
        if (!a) throw std::runtime_error("not an application message");
        out.push_back(*a);
    };
    // Taking the steps uses the task up. They run one after another in their order, so the answers
    // of a batch come back in batch order, which the news page test relies on when it indexes
    // them.
    for (auto& step : std::move(task).take_steps()) {
        if (auto* perform = std::get_if<ui::Task::Perform>(&step)) keep(perform->job());
        else if (auto* stream = std::get_if<ui::Task::Stream>(&step)) {
            EXPECT_TRUE(stream->own_thread) << "the picture stream must not hold a place of the blocking pool";
            stream->producer(sink);
            // Drained only after the producer has returned, so the answers keep the order in which
            // the stream sent them. The test of four downloads at once depends on that order.
            for (auto& m : queue->drain()) keep(m);
        } else throw std::runtime_error("a step this test does not run");
    }
    return out;
}

// A small PNG file for the server to send.
std::filesystem::path png_file(const test::TempDir& dir, std::string_view name, int side) {
    // The side length is the only thing the tests look at afterwards: a picture of side 4 must
    // come back from the task with size 4 by 4.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    auto path = dir / std::string(name);
    // A helper that returns a value can use only the non-fatal EXPECT form, because a failing
    // ASSERT returns from the function without a value.
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

// The delay is how a test decides the order in which downloads end. Left at zero, the server does
// not hold the answer back.
Route picture_route(std::string path, const std::filesystem::path& file, std::chrono::milliseconds delay = 0ms) {
    Route r;
    r.method = "GET";
    r.path = std::move(path);
    r.headers = {{"Content-Type", "image/png"}};
    r.body_file = file;
    r.delay = delay;
    return r;
}

// GoogleTest builds a new fixture for each test, so the server's list of requests starts empty and
// the counts below belong to one test alone. Members are destroyed in reverse order, which ends
// the runner before the server it talks to.
class CatalogueTasks : public ::testing::Test {
protected:
    // The pictures decode on the stream's threads, as in the program, where the toolkit's application exists:
    // without one, image plugins first loaded on a thread that has ended corrupt the heap when the process exits.
    CatalogueTasks() { test::ensure_offscreen_app(); }

    HttpsServer server;
    app::EffectRunner runner;
    test::TempDir dir;
    std::string api() const { return server.url("/api"); }
};

// ---- the bearer token ----

struct TokenCase {
    // Also serves as the last part of the generated test's name, so it may hold only letters,
    // digits and underscores and must be unique within the suite.
    std::string name;
    // A function and not a finished effect, because the base address is known only when the
    // fixture has its server, long after the parameter list has been built.
    std::function<fx::Effect(const std::string& api)> effect;
    std::string target;
    // Nullopt means that the header must be absent altogether, which is not the same as being
    // present with an empty value.
    std::optional<std::string> authorization;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class BearerToken : public CatalogueTasks, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(BearerToken, GoesOnlyWithTheCatalogueAndTheDetailWhenOneIsHeld) {
    const auto& c = GetParam();
    // With the prefix flag this one route answers every GET path. A request to a wrong address is
    // then still recorded and shows up in the target comparison. The data need not suit each
    // effect, since the answers are thrown away.
    Route any = Route::answer("GET", "/", 200, envelope("{}"));
    any.prefix = true;
    server.set_routes({any});
    (void)run_here(runner.run(app::Task::effect(c.effect(api()))));
    auto requests = server.requests();
    // Fatal, because the next lines index the first request. It also rules out a second request
    // that might carry a different header.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.target);
    EXPECT_EQ(requests[0].header("Authorization"), c.authorization);
}

// Only the two catalogue effects take a token. The picture case places its address under the API
// base on purpose: even there the request must go out without the header.
INSTANTIATE_TEST_SUITE_P(
    Requests, BearerToken,
    ::testing::Values(
        TokenCase{"catalogue_with_token", [](auto& a) { return fx::FetchServers{a, "tok"}; }, "/api/catalog/servers",
                  "Bearer tok"},
        TokenCase{"catalogue_without_token", [](auto& a) { return fx::FetchServers{a, std::nullopt}; },
                  "/api/catalog/servers", std::nullopt},
        TokenCase{"detail_with_token", [](auto& a) { return fx::FetchServerDetail{a, "north", "tok", 1}; },
                  "/api/catalog/servers/north", "Bearer tok"},
        TokenCase{"detail_without_token", [](auto& a) { return fx::FetchServerDetail{a, "north", std::nullopt, 1}; },
                  "/api/catalog/servers/north", std::nullopt},
        TokenCase{"dashboard_news", [](auto& a) { return fx::FetchDashboardNews{a}; }, "/api/news?limit=3&offset=0",
                  std::nullopt},
        TokenCase{"news_page", [](auto& a) { return fx::FetchNewsPage{a, 0}; }, "/api/news?limit=6&offset=0",
                  std::nullopt},
        TokenCase{"article", [](auto& a) { return fx::FetchNewsArticle{a, "winter"}; }, "/api/news/winter", std::nullopt},
        TokenCase{"monitoring", [](auto& a) { return fx::FetchMonitoring{a}; }, "/api/catalog/monitoring", std::nullopt},
        TokenCase{"picture", [](auto& a) { return fx::LoadContentImages{a, {a + "/pictures/p.png"}}; },
                  "/api/pictures/p.png", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// ---- news, article and detail requests ----

TEST_F(CatalogueTasks, NewsPagesAskForSixFromPageTimesSixSaturating) {
    // The prefix flag lets one route serve both requests, whose query strings differ.
    Route any = Route::answer("GET", "/api/news", 200, envelope(R"({"items":[],"total":40})"));
    any.prefix = true;
    server.set_routes({any});
    auto answers = run_here(runner.run(app::Task::batch({app::Task::effect(fx::FetchNewsPage{api(), 3}),
                                                         app::Task::effect(fx::FetchNewsPage{api(), UINT64_MAX})})));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], app::Message(msg::NewsPageLoaded{3, api::NewsListResponse{{}, 40}}));
    EXPECT_EQ(answers[1], app::Message(msg::NewsPageLoaded{UINT64_MAX, api::NewsListResponse{{}, 40}}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/news?limit=6&offset=18");
    // The largest page number times six does not fit in 64 bits. Wrapping round would give
    // 18446744073709551610, so the expected maximum shows that the product is clamped. The
    // ordinary case above is 3 * 6 = 18.
    EXPECT_EQ(requests[1].target, "/api/news?limit=6&offset=18446744073709551615");
}

// The slug holds a space and a slash. They must leave as %20 and %2F, since a bare slash would
// split the slug into two path segments and ask for another resource.
TEST_F(CatalogueTasks, TheArticleAnswerCarriesItsSlugAndTheSlugIsOneSegment) {
    server.set_routes({Route::answer("GET", "/api/news/new%20year%2F2", 200,
                                     envelope(R"({"id":1,"slug":"new year/2","title":"T","imageUrl":"/i.png"})"))});
    auto answers = run_here(runner.run(app::Task::effect(fx::FetchNewsArticle{api(), "new year/2"})));
    ASSERT_EQ(answers.size(), 1u);
    const auto* loaded = std::get_if<msg::NewsArticleLoaded>(&answers[0]);
    ASSERT_NE(loaded, nullptr);
    // The answer repeats the slug as it was asked for, not its encoded form, because the
    // application compares it with the article opened last.
    EXPECT_EQ(loaded->slug, "new year/2");
    ASSERT_TRUE(loaded->result) << loaded->result.error().text();
    // A relative picture address is handed on unchanged; the article task does not join it to the
    // base.
    EXPECT_EQ(loaded->result->image_url, "/i.png");
}

TEST_F(CatalogueTasks, ABaseTheParserWouldRewriteFailsTheArticleWithoutARequestButNotTheOthers) {
    server.set_routes({Route::answer("GET", "/api/catalog/monitoring", 200,
                                     envelope(R"({"totalOnlinePlayers":0,"totalMaxPlayers":0,"totalServers":0,)"
                                              R"("onlineServersCount":0,"totalCommunityPlayers":0,"servers":[]})"))});
    // URL parsers turn host names into lower case, so this base differs from its own parsed form
    // although it leads to the same server.
    const std::string rewritten = "https://LOCALHOST:" + std::to_string(server.port()) + "/api";
    auto article = run_here(runner.run(app::Task::effect(fx::FetchNewsArticle{rewritten, "winter"})));
    EXPECT_EQ(article, (std::vector<app::Message>{msg::NewsArticleLoaded{"winter", err(api::ApiError::connection())}}));
    // Checked before the monitoring task runs, so that the single request counted at the end can
    // only be the monitoring one.
    EXPECT_TRUE(server.requests().empty());

    auto monitoring = run_here(runner.run(app::Task::effect(fx::FetchMonitoring{rewritten})));
    ASSERT_EQ(monitoring.size(), 1u);
    const auto* loaded = std::get_if<msg::MonitoringLoaded>(&monitoring[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->result) << loaded->result.error().text();
    EXPECT_EQ(server.requests().size(), 1u);
}

// The number 17 must come back untouched even on a failure, since the application uses it to drop
// answers to earlier openings. The server's message is shown trimmed and with a capital first
// letter.
TEST_F(CatalogueTasks, TheDetailAnswerCarriesItsRequestNumber) {
    server.set_routes({Route::answer("GET", "/api/catalog/servers/north", 404,
                                     R"({"code":404,"message":" сервер не найден ","data":null})")});
    auto answers = run_here(runner.run(app::Task::effect(fx::FetchServerDetail{api(), "north", std::nullopt, 17})));
    EXPECT_EQ(answers, (std::vector<app::Message>{
                           msg::ServerDetailLoaded{err(api::ApiError::rejected("Сервер не найден")), 17}}));
}

// ---- pictures ----

std::vector<std::string> keys(const std::vector<app::Message>& answers) {
    std::vector<std::string> out;
    for (const auto& a : answers) out.push_back(std::get<msg::ContentImageLoaded>(a).key);
    return out;
}

// With four at once, "b" (short) ends first and frees a place for "e" (no delay), which then ends before the
// three long ones. With more at once "e" would end before "b"; with fewer it would wait for a long one.
TEST_F(CatalogueTasks, PicturesDownloadFourAtOnceAndAnswerAsTheyEnd) {
    auto png = png_file(dir, "p.png", 4);
    // In time: b ends at about 400 ms and e follows at once, while a, c and d end at about 2500
    // ms. With only three at once, d would take b's place and e could not start before 2500 ms.
    server.set_routes({picture_route("/p/a.png", png, 2500ms), picture_route("/p/b.png", png, 400ms),
                       picture_route("/p/c.png", png, 2500ms), picture_route("/p/d.png", png, 2500ms),
                       picture_route("/p/e.png", png)});
    const Strings addresses{server.url("/p/a.png"), server.url("/p/b.png"), server.url("/p/c.png"),
                            server.url("/p/d.png"), server.url("/p/e.png")};
    auto answers = run_here(runner.run(app::Task::effect(fx::LoadContentImages{api(), addresses})));
    auto order = keys(answers);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], addresses[1]);
    EXPECT_EQ(order[1], addresses[4]);
    // These three start together with equal delays, so their order among themselves is open and
    // they are compared as a set.
    EXPECT_EQ(std::set<std::string>(order.begin() + 2, order.end()),
              (std::set<std::string>{addresses[0], addresses[2], addresses[3]}));
    for (const auto& a : answers) {
        const auto& loaded = std::get<msg::ContentImageLoaded>(a);
        ASSERT_TRUE(loaded.result) << loaded.key;
        EXPECT_EQ(loaded.result->size(), (ui::Size{4, 4})) << "decoded in the job";
    }
    // One request for each address: nothing is fetched twice.
    EXPECT_EQ(server.requests().size(), 5u);
}

// Covers a download that succeeds with bytes that are no picture, and one that ends in 404. Both
// give the same connection error, and each address still gets its own answer.
TEST_F(CatalogueTasks, BytesThatDoNotDecodeAndFailedDownloadsAnswerAsFailures) {
    Route text = Route::answer("GET", "/p/text.png", 200, "not a picture");
    server.set_routes({text, Route::answer("GET", "/p/gone.png", 404, "")});
    const Strings addresses{server.url("/p/text.png"), server.url("/p/gone.png")};
    auto answers = run_here(runner.run(app::Task::effect(fx::LoadContentImages{api(), addresses})));
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& a : answers) {
        const auto& loaded = std::get<msg::ContentImageLoaded>(a);
        // The expected value is spelled out as a full Result so that both sides of the comparison
        // have the same type.
        EXPECT_EQ(loaded.result, (Result<ui::ImageHandle, api::ApiError>(err(api::ApiError::connection())))) << loaded.key;
    }
}

TEST_F(CatalogueTasks, ABuiltInPictureIsServedWithoutARequest) {
    // One of the web site's old addresses that the launcher carries built in.
    const std::string builtin = "/images/quillmarsh-hero-final.png";
    // A precondition of the test: if the address were not built in, the checks below would be
    // about an ordinary download.
    ASSERT_TRUE(assets::legacy_content_image(builtin)) << "the test needs an address of a built-in picture";
    auto answers = run_here(runner.run(app::Task::effect(fx::LoadContentImages{api(), {builtin}})));
    ASSERT_EQ(answers.size(), 1u);
    const auto& loaded = std::get<msg::ContentImageLoaded>(answers[0]);
    // The key stays the address that was asked for, so the application can file a built-in picture
    // like a downloaded one.
    EXPECT_EQ(loaded.key, builtin);
    EXPECT_TRUE(loaded.result);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CatalogueTasks, WithoutAClientNoPictureAnswersAtAll) {
    // The factory replaces the making of the HTTP client and fails each time, so this runner has
    // nothing to send requests with.
    api::ClientOptions failing;
    failing.factory = [](const http::ClientSettings&) -> Result<http::Client, http::Error> {
        return err(http::Error{http::ErrorKind::Setup, "no client"});
    };
    app::EffectRunner broken(failing);
    auto png = png_file(dir, "p.png", 2);
    // The route would serve a good picture, so a request that did go out would show both as an
    // answer and in the server's list.
    server.set_routes({picture_route("/p/a.png", png)});
    auto answers = run_here(broken.run(app::Task::effect(fx::LoadContentImages{api(), {server.url("/p/a.png")}})));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace qm
