/*
 * Drives a private X display for the tray tests by running command-line tools and reading their
 * text output. XSession starts the display, points the environment at it and then makes the
 * QApplication. The other functions take a display name, and x_tool runs the tools for
 * docked_icons and shown_window, calling back while it waits so that a GUI test can keep its
 * events moving.
 */
#include "x_tray.hpp"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace qm::tray_test {

using namespace std::chrono_literals;

// On failure problem holds the reason and app stays null, so callers must look at problem first.
XSession::XSession(std::string program_name) : name_(std::move(program_name)) {
    problem = test::missing_programs({"Xvfb", "trayer", "xdotool", "xwininfo"});
    if (!problem.empty()) return;
    if (!display.start()) {
        problem = "Xvfb did not start";
        return;
    }
    // Qt reads these variables when the application is made, so they must all be set before the
    // last line.
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    // Qt warns about a runtime directory that others can access.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    // Nothing here creates a socket at this path, so Qt finds no session bus and docks the icon
    // through X.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    // QApplication keeps using argc and argv, so they and the name are members that outlive it.
    argv_[0] = name_.data();
    app = std::make_unique<QApplication>(argc_, argv_);
}

// The application must close its connection while the X server still runs.
XSession::~XSession() { app.reset(); }

test::RunResult x_tool(const std::string& display, std::vector<std::string> args,
                       const std::function<void()>& meanwhile) {
    test::Process p({.args = std::move(args), .env = {{"DISPLAY", display}}});
    // A failure guard: a screenshot or a tree listing on a loaded machine can take many seconds.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (p.running() && std::chrono::steady_clock::now() < end) {
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(2ms);
    }
    // A tool still running after the 60 seconds and this last one gives code -1.
    const auto code = p.wait(1s);
    return {code.value_or(-1), p.out(), p.err()};
}

// Returns without waiting for the panel to come up; the caller has to do that.
std::unique_ptr<test::Process> start_trayer(const std::string& display) {
    return std::make_unique<test::Process>(test::Process::Options{
        .args = {"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200",
                  "--height", "32"},
        .env = {{"DISPLAY", display}}});
}

std::vector<Box> docked_icons(const std::string& display, const std::string& app_name,
                              const std::function<void()>& meanwhile) {
    // The whole tree, indented by depth: the panel's descendants are the lines below it that stand deeper.
    const auto tree = x_tool(display, {"xwininfo", "-root", "-tree"}, meanwhile);
    // A line ending in "24x24+0+0  +776+568" gives size 24 by 24 at 776, 568. The first offset is
    // relative to the parent and is skipped.
    const std::regex geometry(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$)");
    // With the parenthesis, quotes and space, only the whole first name of the window's pair
    // matches.
    const std::string app_class = "(\"" + app_name + "\" ";
    std::vector<Box> icons;
    std::optional<std::size_t> panel_indent;
    std::istringstream lines(tree.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
            panel_indent = indent;
            continue;
        }
        // With the panel at indent 5, a line at 8 is inside it and the next one at 5 or less ends
        // it.
        if (panel_indent && indent <= *panel_indent) panel_indent.reset();
        std::smatch m;
        if (panel_indent && line.find(app_class) != std::string::npos && std::regex_search(line, m, geometry))
            icons.push_back({std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])});
    }
    return icons;
}

// A window that is covered by another still counts as shown: viewable means that it and its
// ancestors are mapped.
std::optional<std::string> shown_window(const std::string& display, const std::string& title) {
    auto info = x_tool(display, {"xwininfo", "-name", title});
    std::smatch id;
    if (!std::regex_search(info.out, id, std::regex("Window id: (0x[0-9a-f]+)"))) return std::nullopt;
    if (info.out.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
    return std::string(id[1]);
}

}  // namespace qm::tray_test
