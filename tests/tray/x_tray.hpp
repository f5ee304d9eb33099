// The notification area of the tray tests: trayer as the host on a test display, its docked icons as the X
// server lists them, and the X tools run against that display.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/support.hpp"
#include "support/x_display.hpp"

class QApplication;

namespace qm::tray_test {

// One X server of the test and one QApplication on it, the X11 tray preferred (no session bus, so that Qt
// does not pick a desktop's status-notifier service). `problem` says why the tests cannot run here: a missing
// tool fails them. The application ends before its server.
struct XSession {
    explicit XSession(std::string program_name);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    test::XDisplay display;
    test::TempDir dir;
    std::string problem;

private:
    std::string name_;
    char* argv_[2] = {nullptr, nullptr};
    int argc_ = 1;

public:
    std::unique_ptr<QApplication> app;
};

struct Box {
    int x, y, width, height;  // on the screen
    int center_x() const { return x + width / 2; }
    int center_y() const { return y + height / 2; }
};

// Runs an X tool on `display` to its end; `meanwhile` is called over and over while it runs (a test that owns
// windows handles its own events there).
test::RunResult x_tool(const std::string& display, std::vector<std::string> args,
                       const std::function<void()>& meanwhile = {});

// The id ("0x...") of the window titled `title` on `display` while it is mapped and viewable.
std::optional<std::string> shown_window(const std::string& display, const std::string& title);

// A panel of trayer, 200 pixels wide, in the bottom right corner of the screen.
std::unique_ptr<test::Process> start_trayer(const std::string& display);

// The windows of the program `app_name` (its X class) that the panel holds.
std::vector<Box> docked_icons(const std::string& display, const std::string& app_name,
                              const std::function<void()>& meanwhile = {});

}  // namespace qm::tray_test
