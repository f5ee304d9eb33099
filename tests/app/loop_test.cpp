// The launcher on the real program loop (offscreen), its ports faked and its back end a loopback port that
// refuses: the window's close request reaches the core and the window never closes by itself, a termination
// signal from another thread ends the run as the tray's exit does, and a later start shows a hidden window.
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_ports.hpp"
#include "app/runtime/launcher_app.hpp"
#include "app/offscreen_app.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

// The launcher's window on the raster path, and a loop that ends by itself or after a generous time with 99.
class LauncherLoop : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensure_offscreen_app();
        auto settings = app::fake::Settings::defaults_for_tests();
        settings.api_base_url = "https://127.0.0.1:1/api";
        settings.last_version = "0.1.0";
        fakes.settings.load_result = settings;
        auto window = app::launcher_window();
        window.window.renderer = ui::WindowSettings::Renderer::Raster;
        session = std::make_unique<app::Session>(
            [this](const app::StartUp&) { return app::wire(std::make_unique<app::LauncherApp>(fakes.ports())); },
            app::StartUp{.args = {"quillmarsh-launcher"}, .requests = requests}, window);
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(20000);
    }

    app::Launcher& state() { return static_cast<app::LauncherApp&>(session->application()).state(); }

    // A game of ours starts (PID 4242): its icon is shown and the window goes to it; with `back`, the tray's
    // "open" brings the window back.
    void start_game_with_icon(bool back) {
        const runner::LaunchEvent started{runner::LaunchEvent::Started{"Alpha", "alpha", 4242}};
        session->program().sink()(app::to_ui(app::msg::LaunchPipelineEvent{started, state().launch_attempt}));
        run_until([&] { return fakes.tray.live_icons() == 1 && !window().isVisible(); });
        if (!back) return;
        session->program().sink()(app::to_ui(app::msg::TrayEvent{tray::TrayEvent::Open}));
        run_until([&] { return window().isVisible() && !state().window_hidden; });
    }
    QWindow& window() { return session->program().window().window(); }

    // Runs the loop until `done` holds, ending it then from a timer.
    template <class F>
    void run_until(F done) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) QCoreApplication::exit(0);
        });
        poll.start(10);
        ASSERT_EQ(session->exec(), 0) << "timed out";
    }

    app::fake::Ports fakes;
    std::shared_ptr<app::OutsideRequests> requests = std::make_shared<app::OutsideRequests>();
    std::unique_ptr<app::Session> session;
    QTimer watchdog;
};

TEST_F(LauncherLoop, TheFirstBatchRunsAndItsAnswersComeBack) {
    // The window id leads to the scale factor, and that to the logos drawn for it.
    run_until([&] {
        return state().window_id.has_value() && state().logos.scale_factor == float(window().devicePixelRatio());
    });
    EXPECT_EQ(state().window_id, window().winId());
}

TEST_F(LauncherLoop, ACloseRequestWithAGameAndItsIconOnlyHidesTheWindow) {
    run_until([&] { return state().window_id.has_value(); });
    start_game_with_icon(true);
    window().close();  // what Alt+F4 asks
    run_until([&] { return !window().isVisible(); });
    EXPECT_TRUE(state().window_hidden);
    EXPECT_TRUE(state().running_game) << "the game goes on";
    EXPECT_TRUE(fakes.game.stopped.empty());
    EXPECT_EQ(fakes.tray.live_icons(), 1);
}

TEST_F(LauncherLoop, ACloseRequestWithoutAGameEndsTheLoop) {
    run_until([&] { return state().window_id.has_value(); });
    QTimer::singleShot(0, [&] { window().close(); });  // while the loop runs, which the exit then ends
    EXPECT_EQ(session->exec(), 0);
    EXPECT_TRUE(window().isVisible()) << "the window did not close by itself: the loop ended";
}

TEST_F(LauncherLoop, ATerminationSignalEndsTheRunAsTheTraysExitDoes) {
    run_until([&] { return state().window_id.has_value(); });
    start_game_with_icon(false);
    std::thread signal([r = requests] {
        std::this_thread::sleep_for(100ms);
        r->request_close();
    });
    const int code = session->exec();
    signal.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fakes.game.stopped, std::vector<std::uint32_t>{4242});
    EXPECT_EQ(fakes.tray.live_icons(), 0);
}

TEST_F(LauncherLoop, ALaterStartShowsTheHiddenWindow) {
    run_until([&] { return state().window_id.has_value(); });
    start_game_with_icon(true);
    session->program().sink()(app::to_ui(app::msg::MinimizeWindow{}));  // to the icon
    run_until([&] { return !window().isVisible(); });
    std::thread([r = requests] { r->wake_up(); }).join();
    run_until([&] { return window().isVisible() && !state().window_hidden; });
}

// The tray's event stream runs as long as the launcher: at the end it is told to stop and does, so the exit is
// not held for the loop's bound on work that ignores the stop (about 2 s).
TEST_F(LauncherLoop, TheEndDoesNotWaitForTheTrayStream) {
    run_until([&] { return state().window_id.has_value(); });
    requests->request_close();
    ASSERT_EQ(session->exec(), 0);
    const auto begin = std::chrono::steady_clock::now();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms) << "the end waited for a stream that was told to stop";
}

}  // namespace
}  // namespace qm
