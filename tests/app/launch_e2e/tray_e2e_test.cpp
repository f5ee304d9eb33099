// A whole launch on a display of the test with a notification area (Xvfb with trayer), the toolkit on it: the
// window hides to the tray icon when the game has started and comes back, the icon gone, when the game ends
// (the fixture in launch_e2e.hpp). The session bus stays the keyring's: it holds no status-notifier host, so
// the icon docks in trayer.
#include <QApplication>
#include <QSystemTrayIcon>

#include <fmt/format.h>

#include <regex>

#include "launch_e2e.hpp"
#include "support/x_display.hpp"
#include "tray/x_tray.hpp"
#include "ui/fonts.hpp"

namespace qm::launch_e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAppName = "qm_app_launch_tray_e2e_tests";

// The X server, the panel and the application on it, for the whole process (the server outlives the
// application); `problem` says why the test cannot run here, and fails it.
struct Desktop {
    Desktop() {
        problem = test::missing_programs({"Xvfb", "trayer", "xwininfo"});
        if (!problem.empty()) return;
        if (!display.start()) {
            problem = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        trayer = tray_test::start_trayer(display.name());
        app = new QApplication(argc, argv);
        (void)ui::load_fonts();
    }

    test::XDisplay display;
    std::unique_ptr<test::Process> trayer;
    std::string problem;
    int argc = 1;
    char name[sizeof "qm_app_launch_tray_e2e_tests"] = "qm_app_launch_tray_e2e_tests";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

Desktop& desktop() {
    static Desktop* d = new Desktop();
    return *d;
}

class LaunchWithATray : public LaunchEndToEnd {
protected:
    void ensure_app() override { ASSERT_EQ(desktop().problem, ""); }

    // "IsViewable" or "IsUnMapped", as the X server sees the launcher's window.
    std::string map_state() {
        auto info = tray_test::x_tool(desktop().display.name(), {"xwininfo", "-id", fmt::format("{:#x}", *state().window_id)});
        std::smatch m;
        return std::regex_search(info.out, m, std::regex("Map State: (\\w+)")) ? std::string(m[1]) : info.err;
    }
    std::size_t icons() { return tray_test::docked_icons(desktop().display.name(), kAppName).size(); }
};

TEST_F(LaunchWithATray, TheWindowHidesToTheIconWhileTheGameRunsAndComesBackAtItsEnd) {
    start();
    signed_in_with_the_catalogue();
    run_until([&] { return map_state() == "IsViewable"; }, 120s);
    // The panel is up before the launch: the icon made at the start docks at once.
    ASSERT_TRUE(test::eventually([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 60s))
        << "trayer gave no notification area";
    EXPECT_EQ(icons(), 0u);

    send(msg::PlayServer{row(kRunsLong)});
    run_until([&] { return state().running_game.has_value(); });
    run_until([&] { return map_state() == "IsUnMapped" && icons() == 1; }, 120s);
    EXPECT_TRUE(state().tray);

    send(msg::StopGame{});
    run_until([&] { return has_toast(state(), "Процесс игры успешно остановлен"); });
    run_until([&] { return map_state() == "IsViewable" && icons() == 0; }, 120s);
    EXPECT_FALSE(state().tray);
    EXPECT_FALSE(state().running_game);
}

}  // namespace
}  // namespace qm::launch_e2e
