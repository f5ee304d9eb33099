// The core's tray icon in a real notification area (Xvfb with trayer as the host, xdotool as the user's
// mouse), the launcher on the real program loop with its other ports faked: a game's start shows one icon
// however often it is asked for, and «Выход» in the icon's menu reaches the exit and ends the loop, the icon gone
// with it. Without a host, the start warns in the log and in a toast and shows nothing.
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/fake_ports.hpp"
#include "assets/pictures.hpp"
#include "app/runtime/product_ports.hpp"
#include "app/runtime/launcher_app.hpp"
#include "support/log_capture.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "tray/x_tray.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kAppName = "qm_app_tray_tests";

// One X server and one QApplication on it for the whole process; a missing tool fails the tests.
struct Display : tray_test::XSession {
    Display() : XSession(kAppName) {}
};

Display& display() {
    static Display* d = new Display();  // lives to the end of the process: the server outlives the application
    return *d;
}

template <class F>
bool pump_until(F&& done, std::chrono::milliseconds timeout = 60s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// Runs `f` on the GUI thread while the loop runs there, and waits for it.
template <class F>
void on_gui_thread(F&& f) {
    QMetaObject::invokeMethod(qApp, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

class LauncherTray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(display().problem, "");
        auto settings = app::fake::Settings::defaults_for_tests();
        settings.api_base_url = "https://127.0.0.1:1/api";
        settings.last_version = "0.1.0";
        fakes.settings.load_result = settings;
    }
    void TearDown() override {
        session.reset();
        if (trayer) {
            // Both return as soon as the host is gone; the next test starts without one.
            trayer->kill(15);
            trayer->wait(60s);
            pump_until([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
        }
    }

    void start_session(app::ports::Tray& tray) {
        auto p = fakes.ports();
        auto ports = app::ports::Ports{p.clock, p.settings, p.sessions, p.server_settings, tray, p.shell, p.game,
                                       p.system, p.recent_servers, p.pictures, p.presenter};
        auto window = app::launcher_window();
        window.window.renderer = ui::WindowSettings::Renderer::Raster;
        session = std::make_unique<app::Session>(
            [ports](const app::StartUp&) { return app::wire(std::make_unique<app::LauncherApp>(ports)); },
            app::StartUp{{"quillmarsh-launcher"}}, window);
    }
    app::Launcher& state() { return static_cast<app::LauncherApp&>(session->application()).state(); }
    // A game of ours starts (PID 4242), which asks for the icon; the events are handled until its answer came
    // (the icon shown, or the toast of its failure).
    bool start_game(int starts = 1) {
        const runner::LaunchEvent started{runner::LaunchEvent::Started{"Alpha", "alpha", 4242}};
        for (int i = 0; i < starts; ++i)
            session->program().sink()(app::to_ui(app::msg::LaunchPipelineEvent{started, state().launch_attempt}));
        return pump_until([&] { return state().tray || failure_toast(); });
    }
    bool failure_toast() {
        for (const auto& t : state().toasts)
            if (t.text == "Не удалось создать значок в трее — лаунчер свернётся в панель задач") return true;
        return false;
    }
    std::vector<tray_test::Box> icons() { return tray_test::docked_icons(display().display.name(), kAppName); }

    app::fake::Ports fakes;
    app::ports::SystemTray system_tray;
    std::unique_ptr<test::Process> trayer;
    std::unique_ptr<app::Session> session;
};

TEST_F(LauncherTray, OneIconWhateverTheCallsAndItsExitEndsTheLoop) {
    trayer = tray_test::start_trayer(display().display.name());
    ASSERT_TRUE(pump_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no notification area";
    start_session(system_tray);
    ASSERT_TRUE(start_game(2)) << "no answer to the icon's show";
    ASSERT_TRUE(state().tray);
    ASSERT_TRUE(state().running_game);

    // The user's side, from another thread while the loop runs: the icon, its menu, «Выход». Each of its steps
    // waits for what the display or the loop reports, and a step that gives up ends the loop itself; so the loop
    // has no clock of its own, which a loaded machine could outrun before «Выход» is even clicked.
    std::string problem;
    std::atomic<bool> user_done = false;
    std::atomic<bool> loop_ended = false;
    auto the_user = [&] {
        // Docked and settled: the host sizes and places an icon after docking it, so the click waits until the
        // icon stands in the same place on two looks in a row.
        std::optional<tray_test::Box> icon, seen;
        if (!test::eventually([&] {
                auto docked = icons();
                std::optional<tray_test::Box> now;
                if (docked.size() == 1 && docked[0].width >= 4) now = docked[0];
                if (now && seen && now->x == seen->x && now->y == seen->y && now->width == seen->width &&
                    now->height == seen->height)
                    icon = now;
                seen = now;
                return icon.has_value();
            })) {
            problem = "the icon did not appear";
            on_gui_thread([] { QCoreApplication::exit(98); });
            return;
        }
        std::this_thread::sleep_for(500ms);  // still alone: the time a second icon would take to dock as well
        if (icons().size() != 1) problem = "not one icon";
        auto x = [&](std::vector<std::string> args) { return tray_test::x_tool(display().display.name(), std::move(args)); };
        x({"xdotool", "mousemove", std::to_string(icon->center_x()), std::to_string(icon->center_y()), "click", "3"});
        std::optional<QPoint> exit_item;
        test::eventually([&] {
            on_gui_thread([&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || !menu->isVisible()) return;
                for (QAction* a : menu->actions())
                    if (a->text() == QString::fromUtf8("Выход"))
                        exit_item = menu->mapToGlobal(menu->actionGeometry(a).center());
            });
            return exit_item.has_value();
        });
        if (!exit_item) {
            problem += "no menu with «Выход»";
            on_gui_thread([] { QCoreApplication::exit(98); });
            return;
        }
        x({"xdotool", "mousemove", std::to_string(exit_item->x()), std::to_string(exit_item->y()), "click", "1"});
        // The click has been made: the loop ends by it, or after a minute that no loaded machine needs it is
        // ended as a failure.
        if (!test::eventually([&] { return loop_ended.load(); }, 60s))
            on_gui_thread([] { QCoreApplication::exit(99); });
    };
    std::thread user([&] {
        the_user();
        user_done = true;
    });
    const int code = session->exec();
    loop_ended = true;
    // The user's side may still wait on this thread (a look at the menu, its end of the loop) when the loop
    // ended by other means; every one of its steps is bounded, so it comes to its end.
    pump_until([&] { return user_done.load(); }, 900s);
    user.join();
    EXPECT_EQ(problem, "");
    EXPECT_EQ(code, 0) << "«Выход» did not end the loop";
    EXPECT_EQ(fakes.game.stopped, std::vector<std::uint32_t>{4242}) << "the exit stops the game";
    EXPECT_FALSE(state().tray);
    EXPECT_TRUE(pump_until([&] { return icons().empty(); }, 60s)) << "the icon outlived the exit";
}

// How far the docked icon's pixels are from the launcher's own icon painted into the same box, over the pixels
// the icon covers whole: the mean difference of a colour channel (0 to 255).
double distance_from_the_launchers_icon(const QImage& shown) {
    const auto icon = assets::app_icon();
    if (!icon) return 255;
    const QImage expected = QIcon(QPixmap::fromImage(icon->image())).pixmap(shown.size()).toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    const QPoint offset((shown.width() - expected.width()) / 2, (shown.height() - expected.height()) / 2);
    double sum = 0;
    int counted = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor want = expected.pixelColor(x, y);
            if (want.alpha() != 255) continue;
            const QColor got = shown.pixelColor(x + offset.x(), y + offset.y());
            sum += std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                   std::abs(got.blue() - want.blue());
            counted += 3;
        }
    return counted ? sum / counted : 255;
}

bool one_colour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    return true;
}

TEST_F(LauncherTray, TheIconIsTheLaunchersOwn) {
    trayer = tray_test::start_trayer(display().display.name());
    ASSERT_TRUE(pump_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no notification area";
    start_session(system_tray);
    ASSERT_TRUE(start_game()) << "no answer to the icon's show";
    ASSERT_TRUE(state().tray);

    // Docked, sized and painted: the same picture on two looks in a row, and not the bare background that the
    // icon's window shows before its first paint.
    std::optional<tray_test::Box> icon;
    QImage shown;
    ASSERT_TRUE(pump_until([&] {
        auto docked = icons();
        if (docked.size() != 1 || docked[0].width < 16 || docked[0].height < 16) return false;
        QImage now = QGuiApplication::primaryScreen()
                         ->grabWindow(0, docked[0].x, docked[0].y, docked[0].width, docked[0].height)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32);
        const bool settled = icon && icon->x == docked[0].x && icon->width == docked[0].width && now == shown &&
                             !one_colour(now);
        icon = docked[0];
        shown = std::move(now);
        return settled;
    })) << "the icon did not settle";
    EXPECT_LT(distance_from_the_launchers_icon(shown), 12.0)
        << "the notification area shows another picture than the launcher's icon (" << icon->width << "x"
        << icon->height << ")";
}

TEST_F(LauncherTray, WithoutAHostTheLauncherWarnsAndShowsNoIcon) {
    ASSERT_TRUE(pump_until([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    start_session(system_tray);
    test::LogCapture logs;
    ASSERT_TRUE(start_game()) << "no answer to the icon's show";
    EXPECT_FALSE(state().tray);
    EXPECT_TRUE(logs.contains("WARN Не удалось создать значок в трее: не удалось добавить значок в трей")) << logs.text();
    EXPECT_TRUE(failure_toast());
    EXPECT_TRUE(icons().empty());
}

}  // namespace
}  // namespace qm
