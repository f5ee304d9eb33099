// A second start of the launcher while the first one runs: the first one shows its window again, raised above
// what covers it. Both are the launcher executable itself, on a display of the test without a window manager.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/launcher_sandbox.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "x_tray.hpp"

namespace qm {
namespace {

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

TEST(WakeUpOfASecondStart, RaisesTheRunningWindowAboveWhatCoversIt) {
    for (const char* tool : {"xwininfo", "xmessage"})
        ASSERT_TRUE(test::find_program(tool)) << tool << " is not installed (scripts/setup)";
    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";

    test::LauncherSandbox box({.display = display.name()});
    ASSERT_TRUE(box.write_settings(test::LauncherSandbox::kRefusingBackEnd));

    auto first = box.start({QM_LAUNCHER_EXE});
    ASSERT_TRUE(test::LauncherSandbox::wait_until_ready(*first, 120s)) << box.report(*first);
    std::optional<std::string> window;
    ASSERT_TRUE(test::eventually([&] { return (window = tray_test::shown_window(display.name(), "QuillMarsh Launcher")).has_value(); }))
        << "the window is not visible at start";

    // Another program's window over the whole screen, mapped later and so above the launcher's.
    test::Process cover({.args = {"xmessage", "-name", "cover", "-title", "cover", "-geometry", "2000x2000+0+0", "cover"},
                         .env = {{"DISPLAY", display.name()}}});
    std::optional<std::string> over;
    ASSERT_TRUE(test::eventually([&] { return (over = tray_test::shown_window(display.name(), "cover")).has_value(); }))
        << "the covering window did not appear";
    ASSERT_TRUE(test::eventually([&] { return above(display.name(), *over, *window); })) << "nothing covers the launcher";

    auto second = box.start({QM_LAUNCHER_EXE});
    ASSERT_EQ(second->wait(120s), 0);
    EXPECT_EQ(second->err(), kNotice);
    EXPECT_EQ(second->out(), "");

    EXPECT_TRUE(first->wait_for_output("Wake-up request from a second instance", 60s, false)) << first->out();
    EXPECT_TRUE(test::eventually([&] { return above(display.name(), *window, *over); }))
        << "the running window was not raised; stacking, topmost first: "
        << fmt::format("{}", fmt::join(stacking(display.name()), " ")) << " (launcher " << *window << ", cover " << *over
        << ")\n" << box.report(*first);
    EXPECT_TRUE(tray_test::shown_window(display.name(), "QuillMarsh Launcher")) << "the running window is not shown";

    cover.kill(SIGTERM);
    first->kill(SIGTERM);
    EXPECT_EQ(first->wait(60s), 0) << box.report(*first);
}

}  // namespace
}  // namespace qm
