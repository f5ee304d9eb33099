// The launcher executable on a display of the test without a window manager or a tray: with no game running,
// the window's close button, the window manager's close request (Alt+F4) and a termination signal each end it
// with success, the window gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "main/config.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "tray/x_tray.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> shown_window(const std::string& display) {
    auto info = tray_test::x_tool(display, {"xwininfo", "-name", "QuillMarsh Launcher"});
    std::smatch id;
    if (!std::regex_search(info.out, id, std::regex("Window id: (0x[0-9a-f]+)"))) return std::nullopt;
    if (info.out.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
    return std::string(id[1]);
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
    test::TempDir dir;
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    // A settings file whose back end is a loopback port that refuses: the launcher talks to no other host.
    auto settings = config::LauncherConfig::defaults_in(dir / "appdata" / ".quillmarsh");
    settings.api_base_url = "https://127.0.0.1:1/api";
    ASSERT_TRUE(settings.save_to(dir / "appdata" / ".quillmarsh" / "config.toml"));

    test::Process launcher({.args = {QM_LAUNCHER_EXE},
                            .env = {{"DISPLAY", display.name()},
                                    {"QT_QPA_PLATFORM", "xcb"},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"HOME", dir.path().string()},
                                    {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string()},
                                    {"APPDATA", (dir / "appdata").string()},
                                    {"USERPROFILE", std::nullopt},
                                    {"QUILLMARSH_API_URL", std::nullopt},
                                    {"SPDLOG_LEVEL", std::nullopt}}});
    // What the launcher said and logged, for a start that went wrong.
    auto what_happened = [&] {
        const bool running = launcher.running();
        return std::string(running ? "still running" : "ended") + "\n" + display.state() + "\nstdout:\n" +
               launcher.out() + "\nstderr:\n" + launcher.err() + "\nlog:\n" +
               test::read_file(dir / "appdata" / ".quillmarsh" / "logs" / "launcher.log");
    };
    std::optional<std::string> window;
    // A first start on a machine that runs the whole suite at once can take several seconds to map its window.
    ASSERT_TRUE(test::eventually([&] { return (window = shown_window(display.name())).has_value(); }, 60s))
        << "no window titled QuillMarsh Launcher on " << display.name() << ": " << what_happened();
    ASSERT_TRUE(launcher.wait_for_output("Listening for wake-ups of later starts", 60s, false)) << what_happened();

    GetParam().act(display.name(), *window, launcher);
    // An end right after the start waits for the start's own work first: on a heavily loaded machine the end
    // has taken over 6 s.
    EXPECT_EQ(launcher.wait(30s), 0) << what_happened();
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
