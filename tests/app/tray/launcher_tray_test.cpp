// The core's tray icon in a real notification area (Xvfb with trayer as the host, xdotool as the user's
// mouse), the launcher on the real program loop with its other ports faked: `start_tray` shows one icon however
// often it is called, and «Выход» in the icon's menu reaches the exit and ends the loop, the icon gone with it.
// Without a host, `start_tray` warns in the log and in a toast and shows nothing.
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/fake_ports.hpp"
#include "app/launcher_app.hpp"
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
            trayer->kill(15);
            trayer->wait(5s);
            pump_until([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5s);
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
    state().start_tray();
    state().start_tray();
    ASSERT_TRUE(state().tray);
    state().running_game = app::RunningGame{"Alpha", {}, 0, 4242};

    // The user's side, from another thread while the loop runs: the icon, its menu, «Выход».
    std::string problem;
    std::thread user([&] {
        std::optional<tray_test::Box> icon;
        if (!test::eventually([&] {
                auto docked = icons();
                if (docked.size() == 1 && docked[0].width >= 4) icon = docked[0];
                return icon.has_value();
            })) {
            problem = "the icon did not appear";
            return;
        }
        std::this_thread::sleep_for(500ms);  // settled, and still alone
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
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    const int code = session->exec();
    user.join();
    EXPECT_EQ(problem, "");
    EXPECT_EQ(code, 0) << "«Выход» did not end the loop";
    EXPECT_EQ(fakes.game.stopped, std::vector<std::uint32_t>{4242}) << "the exit stops the game";
    EXPECT_FALSE(state().tray);
    EXPECT_TRUE(pump_until([&] { return icons().empty(); }, 60s)) << "the icon outlived the exit";
}

TEST_F(LauncherTray, WithoutAHostTheLauncherWarnsAndShowsNoIcon) {
    ASSERT_TRUE(pump_until([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    start_session(system_tray);
    test::LogCapture logs;
    state().start_tray();
    EXPECT_FALSE(state().tray);
    EXPECT_TRUE(logs.contains("WARN Не удалось создать значок в трее: не удалось добавить значок в трей")) << logs.text();
    ASSERT_EQ(state().toasts.size(), 1u);
    EXPECT_EQ(state().toasts[0].text, "Не удалось создать значок в трее — лаунчер свернётся в панель задач");
    EXPECT_TRUE(icons().empty());
}

}  // namespace
}  // namespace qm
