// The notification area of the tray tests: trayer as the host on a test display, its docked icons as the X
// server lists them, and the X tools run against that display.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/support.hpp"

namespace qm::tray_test {

struct Box {
    int x, y, width, height;  // on the screen
    int center_x() const { return x + width / 2; }
    int center_y() const { return y + height / 2; }
};

// Runs an X tool on `display` to its end; `meanwhile` is called over and over while it runs (a test that owns
// windows handles its own events there).
test::RunResult x_tool(const std::string& display, std::vector<std::string> args,
                       const std::function<void()>& meanwhile = {});

// A panel of trayer, 200 pixels wide, in the bottom right corner of the screen.
std::unique_ptr<test::Process> start_trayer(const std::string& display);

// The windows of the program `app_name` (its X class) that the panel holds.
std::vector<Box> docked_icons(const std::string& display, const std::string& app_name,
                              const std::function<void()>& meanwhile = {});

}  // namespace qm::tray_test
