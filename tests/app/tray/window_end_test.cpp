// The launcher executable on a display of the test without a window manager or a tray: with no game running,
// the window's close button, the window manager's close request (Alt+F4) and a termination signal each end it
// with success, the window gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/launcher_sandbox.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "tray/x_tray.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> shown_window(const std::string& display) {
    return tray_test::shown_window(display, "QuillMarsh Launcher");
}

struct EndCase {
    std::string name;
    // What the user does to the running launcher: on the display, to the window, or to the process.
    std::function<void(const std::string& display, const std::string& window, test::Process& launcher)> act;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WindowEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(WindowEnd, EndsTheLauncherWithSuccess) {
    for (const char* tool : {"Xvfb", "xwininfo", "xdotool", "/usr/bin/python3"})
        ASSERT_TRUE(test::find_program(tool) || fs::exists(tool)) << tool << " is not installed (scripts/setup)";
    test::XDisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb did not start";
    test::LauncherSandbox box({.display = display.name()});
    ASSERT_TRUE(box.write_settings(test::LauncherSandbox::kRefusingBackEnd));

    auto launcher = box.start({QM_LAUNCHER_EXE});
    auto what_happened = [&] { return display.state() + "\n" + box.report(*launcher); };
    std::optional<std::string> window;
    // A first start on a machine that runs the whole suite at once can take several seconds to map its window.
    ASSERT_TRUE(test::eventually([&] { return (window = shown_window(display.name())).has_value(); }, 60s))
        << "no window titled QuillMarsh Launcher on " << display.name() << ": " << what_happened();
    ASSERT_TRUE(test::LauncherSandbox::wait_until_ready(*launcher, 60s)) << what_happened();

    GetParam().act(display.name(), *window, *launcher);
    // An end right after the start waits for the start's own work first: on a heavily loaded machine the end
    // has taken over 6 s.
    EXPECT_EQ(launcher->wait(120s), 0) << what_happened();
    EXPECT_FALSE(shown_window(display.name())) << "the window outlived the launcher";
}

void run(const std::string& display, std::vector<std::string> args) {
    auto r = tray_test::x_tool(display, std::move(args));
    EXPECT_EQ(r.code, 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, WindowEnd,
    ::testing::Values(
        // The title strip's right corner: the close button, the last of two 39 × 34 after a margin of 8 and 7.
        EndCase{"close_button",
                [](const std::string& d, const std::string& w, test::Process&) {
                    run(d, {"xdotool", "mousemove", "--window", w, "1252", "24", "click", "1"});
                }},
        EndCase{"window_manager_close",
                [](const std::string& d, const std::string& w, test::Process&) {
                    run(d, {"/usr/bin/python3", std::string(QM_SOURCE_DIR) + "/tests/ui/data/x11.py", "close", w});
                }},
        EndCase{"termination_signal",
                [](const std::string&, const std::string&, test::Process& p) { p.kill(SIGTERM); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
