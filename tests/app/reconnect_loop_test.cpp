// The launcher on the real program loop (offscreen) and the real effect runner, its ports faked, against the
// local HTTPS back end: down at start, the launcher goes offline; once the back end answers again the
// reconnect ticks bring it back online with the catalogue.
#include <QTimer>
#include <gtest/gtest.h>

#include "support/fake_ports.hpp"
#include "app/runtime/launcher_app.hpp"
#include "app/offscreen_app.hpp"
#include "support/https_server.hpp"

namespace qm {
namespace {

using test::Route;

// Takes the launcher through an outage and back in one session. The server first drops every
// request, and the loop runs until the state says offline; then the catalogue route is added and
// the loop runs again until the state is online with the server listed. The launcher is not
// restarted or sent any message in between, so the recovery has to come from its own ticks.
TEST(ReconnectLoop, TheBackEndDownAtStartGivesOfflineAndTheTicksBringTheLauncherBack) {
    test::ensure_offscreen_app();
    test::HttpsServer server;
    Route down;
    down.path = "/";
    // With the path "/" as a prefix, this one route covers whatever the launcher asks for.
    down.prefix = true;
    down.action = Route::Action::Drop;
    server.set_routes({down});

    // Declared before the session, so it is destroyed after it.
    app::fake::Ports fakes;
    auto settings = app::fake::Settings::defaults_for_tests();
    settings.api_base_url = server.url("/api");
    settings.last_version = "0.1.0";
    fakes.settings.load_result = settings;
    auto window = app::launcher_window();
    window.window.renderer = ui::WindowSettings::Renderer::Raster;
    auto requests = std::make_shared<app::OutsideRequests>();
    app::Session session([&](const app::StartUp&) { return app::wire(std::make_unique<app::LauncherApp>(fakes.ports())); },
                         app::StartUp{.args = {"quillmarsh-launcher"}, .requests = requests}, window);
    auto& state = static_cast<app::LauncherApp&>(session.application()).state();

    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    // Runs the loop until `done` holds, looking every 10 ms, and returns the exit code: 0 when it
    // held, 99 when the watchdog fired first. It can be called repeatedly on the same session, and
    // the poll timer dies with each call.
    auto run_until = [&](auto done) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) QCoreApplication::exit(0);
        });
        poll.start(10);
        // Starting a running timer restarts it, so each wait gets its own 30 seconds.
        watchdog.start(30000);
        return session.exec();
    };

    // Offline has to be seen first: otherwise the later wait for `!state.offline` could hold at
    // once and prove nothing.
    ASSERT_EQ(run_until([&] { return state.offline; }), 0) << "never went offline";
    EXPECT_TRUE(state.servers.empty());

    // The catch-all stays in the list, so the catalogue is the only path given an answer and has
    // to be enough to end the offline state.
    server.set_routes({Route::answer("GET", "/api/catalog/servers", 200,
                                     R"({"code":200,"message":"ok","data":[)"
                                     R"({"id":1,"slug":"north","name":"Север","summary":"s","minecraftVersion":"1.20.1",)"
                                     R"("status":"ONLINE","serverMode":"выживание","difficulty":"Hard","isOnline":true}]})"),
                       down});
    ASSERT_EQ(run_until([&] { return !state.offline; }), 0) << "the reconnect never brought the launcher back";
    ASSERT_EQ(state.servers.size(), 1u);
    // The eyebrow is the answer's `serverMode` in capitals, so Cyrillic must be upper-cased too:
    // "выживание" becomes "ВЫЖИВАНИЕ".
    EXPECT_EQ(state.servers[0].eyebrow, "ВЫЖИВАНИЕ");
    bool catalogue_asked_again = false;
    for (const auto& r : server.requests())
        if (r.target == "/api/catalog/servers") catalogue_asked_again = true;
    EXPECT_TRUE(catalogue_asked_again);
}

}  // namespace
}  // namespace qm
