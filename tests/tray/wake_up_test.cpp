// A second start of the launcher while the first one shows its tray icon: the first one is opened from the
// tray. The first instance is the real start-up around a stand-in application on the GUI layer's program loop
// (probe/probe_app.cpp), the second one is the launcher executable itself; both run on a display of the test with trayer as the host.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/support.hpp"
#include "support/x_display.hpp"
#include "x_tray.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kNotice = "Экземпляр QuillMarsh Launcher уже запущен!\n";

TEST(TrayWakeUpOfASecondStart, OpensTheFirstFromTheTray) {
    for (const char* tool : {"trayer", "xwininfo"})
        if (!test::find_program(tool)) GTEST_SKIP() << tool << " is not installed";
    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    auto trayer = tray_test::start_trayer(display.name());

    test::TempDir dir;
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    const std::map<std::string, std::optional<std::string>> env{
        {"DISPLAY", display.name()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()},
        {"XDG_RUNTIME_DIR", (dir / "run").string()},
        {"APPDATA", (dir / "appdata").string()},
        {"USERPROFILE", std::nullopt},
        {"SPDLOG_LEVEL", std::nullopt}};

    test::Process first({.args = {QM_TRAY_PROBE}, .env = env});
    ASSERT_TRUE(first.wait_for_output("probe: tray icon ready", 15s, false)) << first.out() << first.err();
    ASSERT_TRUE(first.wait_for_output("Listening for wake-ups of later starts", 5s, false)) << first.out();
    ASSERT_TRUE(test::eventually([&] { return tray_test::docked_icons(display.name(), "qm_tray_probe").size() == 1; }))
        << "the icon did not appear";

    auto window_shown = [&] {
        auto info = tray_test::x_tool(display.name(), {"xwininfo", "-name", "QuillMarsh Launcher"});
        return info.out.find("Map State: IsViewable") != std::string::npos;
    };
    ASSERT_FALSE(window_shown()) << "the window must start hidden in the notification area";

    test::Process second({.args = {QM_LAUNCHER_EXE}, .env = env});
    ASSERT_EQ(second.wait(15s), 0);
    EXPECT_EQ(second.err(), kNotice) << "the first instance answered: no notice that it could not be reached";
    EXPECT_EQ(second.out(), "");

    EXPECT_TRUE(first.wait_for_output("probe: tray message Open", 5s, false)) << first.out();
    EXPECT_TRUE(first.wait_for_output("opening from the tray", 1s, false)) << first.out();
    // Open shows the window that was hidden in the notification area.
    EXPECT_TRUE(test::eventually(window_shown)) << "the window was not shown";

    first.kill(SIGTERM);
    EXPECT_EQ(first.wait(10s), 0) << first.err();
    const auto out = first.out();
    EXPECT_EQ(out.find("probe: tray message"), out.rfind("probe: tray message")) << "exactly one event: " << out;
}

}  // namespace
}  // namespace qm
