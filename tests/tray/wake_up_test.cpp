// A second start of the launcher while the first one lives in the notification area: the first one shows its
// window again. Both are the launcher executable itself, on a display of the test with trayer as the host.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "support/support.hpp"
#include "support/x_display.hpp"
#include "x_tray.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kNotice = "Экземпляр QuillMarsh Launcher уже запущен!\n";
constexpr const char* kAppName = "quillmarsh-launcher";

TEST(TrayWakeUpOfASecondStart, ShowsTheWindowHiddenInTheNotificationArea) {
    for (const char* tool : {"trayer", "xwininfo", "/usr/bin/python3"})
        ASSERT_TRUE(test::find_program(tool) || fs::exists(tool)) << tool << " is not installed (scripts/setup)";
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

    test::Process first({.args = {QM_LAUNCHER_EXE}, .env = env});
    ASSERT_TRUE(first.wait_for_output("Listening for wake-ups of later starts", 15s, false)) << first.out() << first.err();
    ASSERT_TRUE(first.wait_for_output("Tray icon shown", 15s, false)) << first.out();
    ASSERT_TRUE(test::eventually([&] { return tray_test::docked_icons(display.name(), kAppName).size() == 1; }))
        << "the icon did not appear";

    std::string window;
    auto window_shown = [&] {
        auto info = tray_test::x_tool(display.name(), {"xwininfo", "-name", "QuillMarsh Launcher"});
        std::smatch id;
        if (std::regex_search(info.out, id, std::regex("Window id: (0x[0-9a-f]+)"))) window = id[1];
        return info.out.find("Map State: IsViewable") != std::string::npos;
    };
    ASSERT_TRUE(test::eventually(window_shown)) << "the window is visible at start";

    // The window manager's close request (Alt+F4): the icon holds the launcher, so the window only hides.
    auto close = tray_test::x_tool(
        display.name(), {"/usr/bin/python3", std::string(QM_SOURCE_DIR) + "/tests/ui/data/x11.py", "close", window});
    ASSERT_EQ(close.code, 0) << close.err;
    ASSERT_TRUE(test::eventually([&] { return !window_shown(); })) << "the close request did not hide the window";
    EXPECT_TRUE(first.running());

    test::Process second({.args = {QM_LAUNCHER_EXE}, .env = env});
    ASSERT_EQ(second.wait(15s), 0);
    EXPECT_EQ(second.err(), kNotice) << "the first instance answered: no notice that it could not be reached";
    EXPECT_EQ(second.out(), "");

    EXPECT_TRUE(first.wait_for_output("Wake-up request from a second instance", 5s, false)) << first.out();
    EXPECT_TRUE(test::eventually(window_shown)) << "the window was not shown";

    first.kill(SIGTERM);
    EXPECT_EQ(first.wait(10s), 0) << first.err();
    EXPECT_TRUE(tray_test::docked_icons(display.name(), kAppName).empty()) << "the icon outlived the launcher";
}

}  // namespace
}  // namespace qm
