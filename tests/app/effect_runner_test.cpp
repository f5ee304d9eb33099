// The effect runner against the local HTTPS back end: what each back-end effect sends, what its job answers,
// a client that cannot be built, a job that throws; and the GUI layer's own steps and window queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/backend_jobs.hpp"
#include "app/runtime/effect_runner.hpp"
#include "support/https_server.hpp"
#include "ui/runtime.hpp"

namespace qm {
namespace {

namespace fx = app::fx;
namespace msg = app::msg;
using test::HttpsServer;
using test::Route;
using test::envelope;
using test::run_job;


// Wraps one effect or a batch in a task, lets a runner turn it into GUI-layer steps, executes
// those steps on the test's thread and compares the resulting message with the expected one. Tests
// on the fixture then read the server's request log to see what was sent, or that nothing was.
// Tests without the fixture take the steps apart by variant type and call their callbacks
// directly, so they need no server. Failure paths are reached through a client factory that
// returns an error, which makes the outcome independent of the network.
const std::string kAuth = R"({"accessToken":"at","refreshToken":"rt2","clientToken":"ct2","accessTokenExpiresAt":"t1",)"
                          R"("refreshTokenExpiresAt":"t2","profile":{"id":"u1","name":"Steve"}})";

// GoogleTest builds a new fixture object for each test, so routes and logged requests do not carry
// over from one test to the next.
class EffectRunnerBackEnd : public ::testing::Test {
protected:
    // Declared before the runner, so it is destroyed after it and outlives anything the runner
    // still holds at the end of a test.
    HttpsServer server;
    app::EffectRunner runner;
    std::string api() const { return server.url("/api"); }
};

TEST_F(EffectRunnerBackEnd, TheCatalogueWithoutATokenSendsNoAuthorization) {
    server.set_routes({Route::answer("GET", "/api/catalog/servers", 200, envelope("[]"))});
    auto answer = run_job(runner.run(app::Task::effect(fx::FetchServers{api(), std::nullopt})));
    // An empty JSON array has to arrive as a successful empty list, which is a different message
    // from a failed load.
    EXPECT_EQ(answer, app::Message(msg::ServersLoaded{std::vector<api::CatalogServerItem>{}}));
    auto requests = server.requests();
    // A fatal check, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(EffectRunnerBackEnd, TheCatalogueWithATokenSendsItAsBearer) {
    server.set_routes({Route::answer("GET", "/api/catalog/servers", 200, envelope("[]"))});
    (void)run_job(runner.run(app::Task::effect(fx::FetchServers{api(), "the-token"})));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer the-token");
}

TEST_F(EffectRunnerBackEnd, TheDashboardNewsAsksForThreeFromTheStart) {
    // The total of 7 beside an empty item list shows that the total is read from the answer and
    // not counted from the items.
    server.set_routes({Route::answer("GET", "/api/news?limit=3&offset=0", 200, envelope(R"({"items":[],"total":7})"))});
    auto answer = run_job(runner.run(app::Task::effect(fx::FetchDashboardNews{api()})));
    EXPECT_EQ(answer, app::Message(msg::NewsLoaded{api::NewsListResponse{{}, 7}}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/api/news?limit=3&offset=0");
    EXPECT_FALSE(server.requests()[0].header("Authorization"));
}

// Three client tokens are in play: the settings', the stored session's and the "ct2" of the
// answer. The test pins that the stored session's goes out with the stored refresh token.
TEST_F(EffectRunnerBackEnd, TheRestoreRefreshesWithTheSessionsOwnClientToken) {
    server.set_routes({Route::answer("POST", "/api/launcher/auth/refresh", 200, envelope(kAuth))});
    config::LauncherConfig settings;
    settings.api_base_url = "  " + api() + "//  ";  // normalised by the job
    settings.client_token = "settings-client-token";
    session::StoredSession stored{{"session-client-token", "u1", "Steve", "", ""}, "stored-refresh"};
    auto answer = run_job(runner.run(app::Task::effect(fx::Resume{settings, stored})));
    // The message is taken apart instead of compared whole, so a wrong message type stops at the
    // null check and a failed result prints its error text.
    const auto* finished = std::get_if<msg::AuthFinished>(&answer);
    ASSERT_NE(finished, nullptr);
    ASSERT_TRUE(finished->result) << finished->result.error().text();
    EXPECT_EQ(finished->result->access_token, "at");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The base address was given with blanks around it and two trailing slashes, so this exact
    // target also proves that both were stripped before the path was joined on.
    EXPECT_EQ(requests[0].target, "/api/launcher/auth/refresh");
    // Compared as raw text, so the order of the keys and the absence of further fields are part of
    // the expectation.
    EXPECT_EQ(requests[0].body, R"({"refreshToken":"stored-refresh","clientToken":"session-client-token"})");
    EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(EffectRunnerBackEnd, AClientThatCannotBeBuiltAnswersAtOnceWithAConnectionError) {
    api::ClientOptions failing;
    // Fails before a client exists, so no request can leave; the address in each effect is still
    // the live server's, which gives the empty log at the end its meaning.
    failing.factory = [](const http::ClientSettings&) -> Result<http::Client, http::Error> {
        return err(http::Error{http::ErrorKind::Setup, "no client"});
    };
    app::EffectRunner broken(failing);
    session::StoredSession stored{{"c", "u1", "Steve", "", ""}, "r"};
    config::LauncherConfig settings;
    settings.api_base_url = api();
    // One error value serves three message types; for the restore it must come with the origin
    // Restore.
    const auto connection = err(api::ApiError::connection());
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::Resume{settings, stored}))),
              app::Message(msg::AuthFinished{connection, msg::AuthOrigin::Restore}));
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::FetchServers{api(), "t"}))),
              app::Message(msg::ServersLoaded{connection}));
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::FetchDashboardNews{api()}))),
              app::Message(msg::NewsLoaded{connection}));
    EXPECT_TRUE(server.requests().empty());
}

// Every message of the one stream step of a task, run to its end here on the test's thread.
std::vector<app::Message> run_stream(ui::Task task) {
    // Taking the steps consumes the task. The producer below is called directly and returns when
    // its work is done, so draining the queue afterwards yields the messages in the order they
    // were sent.
    auto steps = std::move(task).take_steps();
    EXPECT_EQ(steps.size(), 1u);
    auto queue = std::make_shared<ui::MessageQueue>();
    std::get<ui::Task::Stream>(steps.at(0)).producer(ui::Sink(queue));
    std::vector<app::Message> got;
    for (auto& m : queue->drain()) got.push_back(*m.get<app::Message>());
    return got;
}

// The jobs that do not go through the calls of the back end (the update's check and download, the launch)
// build their clients with the runner's options too: a test's authority and time-outs reach every request.
TEST_F(EffectRunnerBackEnd, TheUpdateAndTheLaunchBuildTheirClientsWithTheRunnersOptions) {
    // Shared, because the factory is copied into the runner's options and the copy must raise the
    // same counter the test reads; atomic, so that a call from another thread would be counted
    // correctly too.
    auto built = std::make_shared<std::atomic<int>>(0);
    api::ClientOptions failing;
    failing.factory = [built](const http::ClientSettings&) -> Result<http::Client, http::Error> {
        ++*built;
        return err(http::Error{http::ErrorKind::Setup, "no client"});
    };
    app::EffectRunner broken(failing);
    const std::string connection = api::ApiError::connection().text();

    // The update's messages carry the error as text, so the expected value is the connection
    // error's text and not the ApiError itself.
    EXPECT_EQ(run_job(broken.run(app::Task::effect(fx::CheckForUpdate{api()}))),
              app::Message(msg::UpdateCheckFinished{err(connection)}));
    EXPECT_EQ(*built, 1);

    auto download = run_stream(broken.run(app::Task::effect(fx::DownloadUpdate{api(), {api() + "/l", "", 1}})));
    ASSERT_FALSE(download.empty());
    // Only the last message is checked, which leaves room for progress messages before it.
    EXPECT_EQ(download.back(), app::Message(msg::UpdateDownloadFinished{err(connection)}));
    // The counter is cumulative: 1 after the check, 2 after the download, 3 after the launch, so
    // each job asked the factory exactly once.
    EXPECT_EQ(*built, 2);

    runner::LaunchParams params;
    params.api_base_url = api();
    params.server_slug = "alpha";
    params.minecraft_version = "1.20.1";
    auto launch = run_stream(broken.run(app::Task::effect(fx::LaunchPipeline{params, runner::make_cancel_flag(), 7})));
    // Searched for and not taken from the end, since other launch events may surround the failure.
    const auto failed = std::find_if(launch.begin(), launch.end(), [](const app::Message& m) {
        const auto* e = std::get_if<msg::LaunchPipelineEvent>(&m);
        return e && e->event.is<runner::LaunchEvent::Failed>();
    });
    // Guards the dereference below when no failure event was sent.
    ASSERT_NE(failed, launch.end());
    EXPECT_EQ(std::get<msg::LaunchPipelineEvent>(*failed).event.as<runner::LaunchEvent::Failed>().text,
              "Ошибка подключения к API: " + connection);
    EXPECT_EQ(*built, 3);
    EXPECT_TRUE(server.requests().empty());
}

// Calls the step's failure handler by hand with an exception's text; the job itself is not run, so
// the address in the effect is not contacted. The text does not show up in the answer, which
// equals that of an unreachable back end.
TEST(EffectRunner, AThrowingBackEndJobAnswersAsAConnectionFailure) {
    app::EffectRunner runner;
    auto steps = runner.run(app::Task::effect(fx::FetchServers{"https://127.0.0.1:1/api", std::nullopt})).take_steps();
    // A reference into the local step list, which therefore has to stay alive until the handler
    // has been called.
    auto& perform = std::get<ui::Task::Perform>(steps.at(0));
    ASSERT_TRUE(perform.on_failure);
    ui::Message answer = perform.on_failure("std::bad_alloc");
    ASSERT_NE(answer.get<app::Message>(), nullptr);
    EXPECT_EQ(*answer.get<app::Message>(), app::Message(msg::ServersLoaded{err(api::ApiError::connection())}));
}

TEST(EffectRunner, WindowQueriesAnswerFromTheWindowInfo) {
    app::EffectRunner runner;
    // Steps keep the order of the batch, so index 0 is the window id query and index 1 the scale
    // query.
    auto steps = runner.run(app::Task::batch({app::Task::effect(fx::QueryLatestWindow{}),
                                              app::Task::effect(fx::QueryScaleFactor{5})}))
                     .take_steps();
    ASSERT_EQ(steps.size(), 2u);
    // The id matches the 5 the scale query was made for; 2.0 is exactly representable, so
    // comparing the floats for equality is sound.
    const ui::WindowInfo info{.scale_factor = 2.0f, .visible = true, .minimized = false, .id = 5};
    auto reply = [&](std::size_t i) { return *std::get<ui::Task::WindowQuery>(steps[i]).reply(info).get<app::Message>(); };
    EXPECT_EQ(reply(0), app::Message(msg::WindowIdReceived{5}));
    EXPECT_EQ(reply(1), app::Message(msg::WindowScaleFactorChanged{2.0f}));
}

TEST_F(EffectRunnerBackEnd, TheUpdateCheckAsksTheBackEndForTheLauncherDownloads) {
    server.set_routes({Route::answer("GET", "/api/catalog/launcher-downloads", 200,
                                     envelope(R"({"windowsUrl":"https://x.invalid/l.exe","linuxUrl":""})"))});
    auto answer = run_job(runner.run(app::Task::effect(fx::CheckForUpdate{api()})));
    // A success holding an empty optional means that no update was found, which is distinct from
    // the error text a failed check gives.
    EXPECT_EQ(answer, app::Message(msg::UpdateCheckFinished{std::optional<app::UpdateInfo>()}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/api/catalog/launcher-downloads");
}

// Five steps go in and five come out at the same positions. The delay is only inspected, not
// waited for, and the clipboard text is non-ASCII to show that it passes through unchanged.
TEST(EffectRunner, TheLayersOwnStepsPassOneToOne) {
    app::EffectRunner runner;
    auto steps = runner
                     .run(app::Task::batch({app::Task::done(msg::FocusWindow{}),
                                            app::Task::delay(std::chrono::milliseconds(120), msg::FocusWindow{}),
                                            app::Task::window(ui::WindowCommand::Hide),
                                            app::Task::widget({ui::WidgetOperation::Kind::SnapTo, "debug-log-scroll",
                                                               {0, 1}}),
                                            app::Task::write_clipboard("логи")}))
                     .take_steps();
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(*std::get<ui::Task::Emit>(steps[0]).message.get<app::Message>(), app::Message(msg::FocusWindow{}));
    const auto& delay = std::get<ui::Task::Delay>(steps[1]);
    EXPECT_EQ(delay.after, std::chrono::milliseconds(120));
    EXPECT_EQ(*delay.message.get<app::Message>(), app::Message(msg::FocusWindow{}));
    EXPECT_EQ(std::get<ui::Task::Window>(steps[2]).command, ui::WindowCommand::Hide);
    const auto& op = std::get<ui::Task::Widget>(steps[3]).operation;
    EXPECT_EQ(op.kind, ui::WidgetOperation::Kind::SnapTo);
    EXPECT_EQ(op.id, "debug-log-scroll");
    EXPECT_EQ(op.amount, (ui::Vector{0, 1}));
    EXPECT_EQ(std::get<ui::Task::ClipboardWrite>(steps[4]).text, "логи");
}

}  // namespace
}  // namespace qm
