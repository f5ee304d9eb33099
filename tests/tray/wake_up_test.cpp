// A second start of the launcher while the first one runs: the first one shows its window again, raised above
// what covers it. Both are the launcher executable itself, on a display of the test without a window manager.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "main/config.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "x_tray.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kNotice = "Экземпляр QuillMarsh Launcher уже запущен!\n";

// The top-level windows of the display, the topmost first, as their ids.
std::vector<std::string> stacking(const std::string& display) {
    auto tree = tray_test::x_tool(display, {"xwininfo", "-root", "-children"});
    std::vector<std::string> ids;
    static const std::regex child(R"(^\s+(0x[0-9a-f]+) )");
    std::smatch m;
    std::istringstream lines(tree.out);
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, child)) ids.push_back(m[1]);
    return ids;
}

// Whether `upper` lies above `lower` in the stacking order.
bool above(const std::string& display, const std::string& upper, const std::string& lower) {
    auto ids = stacking(display);
    auto u = std::find(ids.begin(), ids.end(), upper), l = std::find(ids.begin(), ids.end(), lower);
    return u != ids.end() && l != ids.end() && u < l;
}

std::optional<std::string> window_named(const std::string& display, const std::string& name) {
    auto info = tray_test::x_tool(display, {"xwininfo", "-name", name});
    std::smatch id;
    if (!std::regex_search(info.out, id, std::regex("Window id: (0x[0-9a-f]+)"))) return std::nullopt;
    if (info.out.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
    return std::string(id[1]);
}

TEST(WakeUpOfASecondStart, RaisesTheRunningWindowAboveWhatCoversIt) {
    for (const char* tool : {"xwininfo", "xmessage"})
        ASSERT_TRUE(test::find_program(tool)) << tool << " is not installed (scripts/setup)";
    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";

    test::TempDir dir;
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    // A settings file whose back end is a loopback port that refuses: the launcher talks to no other host.
    auto settings = config::LauncherConfig::defaults_in(dir / "appdata" / ".quillmarsh");
    settings.api_base_url = "https://127.0.0.1:1/api";
    ASSERT_TRUE(settings.save_to(dir / "appdata" / ".quillmarsh" / "config.toml"));
    const std::map<std::string, std::optional<std::string>> env{
        {"DISPLAY", display.name()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"HOME", dir.path().string()},
        {"XDG_RUNTIME_DIR", (dir / "run").string()},
        {"APPDATA", (dir / "appdata").string()},
        // No session bus: with a display, a keyring lookup would otherwise start one (and a keyring daemon) and
        // hold the launcher's loop for seconds at each reconnect while the back end refuses.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()},
        {"USERPROFILE", std::nullopt},
        {"QUILLMARSH_API_URL", std::nullopt},
        {"SPDLOG_LEVEL", std::nullopt}};

    test::Process first({.args = {QM_LAUNCHER_EXE}, .env = env});
    ASSERT_TRUE(first.wait_for_output("Listening for wake-ups of later starts", 120s, false)) << first.out() << first.err();
    std::optional<std::string> window;
    ASSERT_TRUE(test::eventually([&] { return (window = window_named(display.name(), "QuillMarsh Launcher")).has_value(); }))
        << "the window is not visible at start";

    // Another program's window over the whole screen, mapped later and so above the launcher's.
    test::Process cover({.args = {"xmessage", "-name", "cover", "-title", "cover", "-geometry", "2000x2000+0+0", "cover"},
                         .env = {{"DISPLAY", display.name()}}});
    std::optional<std::string> over;
    ASSERT_TRUE(test::eventually([&] { return (over = window_named(display.name(), "cover")).has_value(); }))
        << "the covering window did not appear";
    ASSERT_TRUE(test::eventually([&] { return above(display.name(), *over, *window); })) << "nothing covers the launcher";

    test::Process second({.args = {QM_LAUNCHER_EXE}, .env = env});
    ASSERT_EQ(second.wait(120s), 0);
    EXPECT_EQ(second.err(), kNotice);
    EXPECT_EQ(second.out(), "");

    EXPECT_TRUE(first.wait_for_output("Wake-up request from a second instance", 60s, false)) << first.out();
    EXPECT_TRUE(test::eventually([&] { return above(display.name(), *window, *over); }))
        << "the running window was not raised; stacking, topmost first: "
        << fmt::format("{}", fmt::join(stacking(display.name()), " ")) << " (launcher " << *window << ", cover " << *over
        << ")\n" << first.out() << first.err();
    EXPECT_TRUE(window_named(display.name(), "QuillMarsh Launcher")) << "the running window is not shown";

    cover.kill(SIGTERM);
    first.kill(SIGTERM);
    EXPECT_EQ(first.wait(60s), 0) << first.err();
}

}  // namespace
}  // namespace qm
