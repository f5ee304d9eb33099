// Real input on a display of the test (Xvfb): a page of the launcher over a fixture state runs in the real
// program loop (fixture/main.cpp), found by its window title, and xdotool moves the pointer, presses the
// buttons and the keys. The page tells where its controls are and what the state became; window positions come
// from xwininfo, the clipboard is read back through Qt by a second run of the page program.
//
// No window manager runs: the window then follows a drag itself (the window host moves it while the left
// button is held), so a drag's amount shows in the window's position.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "debug_console/presentation.hpp"
#include "support/support.hpp"
#include "support/x_display.hpp"
#include "x_fixture.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

struct Spot {
    float x = 0, y = 0, width = 0, height = 0;
    int cx() const { return int(x + width / 2); }
    int cy() const { return int(y + height / 2); }
};

class Page {
public:
    Page(const std::string& display, const std::string& page)
        : display_(display),
          program_({.args = {QM_X_FIXTURE, page},
                    .env = {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", std::nullopt}}}) {}

    test::RunResult x(std::vector<std::string> args) {
        std::vector<std::string> full{"env", "DISPLAY=" + display_};
        for (auto& a : args) full.push_back(std::move(a));
        return test::run(full, 60s);
    }

    // Waits for the window, found by its title, to be shown and for the page to tell where its controls are.
    bool open(std::initializer_list<const char*> controls) {
        if (!program_.wait_for_output("ready window=", 120s, false)) return false;
        if (!test::eventually([&] {
                const auto found = x({"xdotool", "search", "--name", std::string(x_input::kWindowTitle)});
                std::istringstream ids(found.out);
                return bool(ids >> window) && x({"xwininfo", "-id", window}).out.find("IsViewable") != std::string::npos;
            }))
            return false;
        for (const char* c : controls)
            if (!test::eventually([&] { return spot(c).has_value(); })) return false;
        return true;
    }

    // The latest that the page told of a control.
    std::optional<Spot> spot(const std::string& name) const {
        const std::string out = program_.out();
        const std::regex line("spot " + name + " (-?[\\d.]+) (-?[\\d.]+) ([\\d.]+) ([\\d.]+)");
        std::optional<Spot> last;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
            last = Spot{std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3]), std::stof((*it)[4])};
        return last;
    }
    // The latest value the page told of a piece of state ("memory", "folder", "console", "scrolled").
    std::optional<std::string> told(const std::string& what) const {
        const std::string out = program_.out();
        std::optional<std::string> last;
        for (std::size_t at = out.find(what + " "); at != std::string::npos; at = out.find(what + " ", at + 1)) {
            if (at > 0 && out[at - 1] != '\n') continue;
            const std::size_t start = at + what.size() + 1;
            last = out.substr(start, out.find('\n', start) - start);
        }
        return last;
    }
    bool becomes(const std::string& what, const std::string& value, std::chrono::milliseconds timeout = 60s) const {
        return test::eventually([&] { return told(what) == value; }, timeout);
    }

    void move(int x_, int y_) { x({"xdotool", "mousemove", "--window", window, std::to_string(x_), std::to_string(y_)}); }
    void key(const std::string& keys) { x({"xdotool", "key", "--window", window, keys}); }
    void click(int x_, int y_) {
        move(x_, y_);
        x({"xdotool", "click", "1"});
    }
    // Presses the left button at the point and moves the pointer by the amount in ten steps over a second (the
    // first ones while the page's update of the press still runs), then lets go.
    void drag(int x_, int y_, int dx, int dy) {
        move(x_, y_);
        x({"xdotool", "mousedown", "1"});
        for (int i = 0; i < 10; ++i) {
            x({"xdotool", "mousemove_relative", "--", std::to_string(dx / 10), std::to_string(dy / 10)});
            std::this_thread::sleep_for(100ms);
        }
        x({"xdotool", "mouseup", "1"});
    }
    std::pair<int, int> position() {
        const std::string info = x({"xwininfo", "-id", window}).out;
        std::smatch mx, my;
        std::regex_search(info, mx, std::regex("Absolute upper-left X:\\s+(-?\\d+)"));
        std::regex_search(info, my, std::regex("Absolute upper-left Y:\\s+(-?\\d+)"));
        return {mx.empty() ? -1 : std::stoi(mx[1]), my.empty() ? -1 : std::stoi(my[1])};
    }
    std::string clipboard() {
        return x({QM_X_FIXTURE, "--clipboard"}).out;
    }
    std::string log() const { return program_.out() + program_.err(); }

    std::string window;

private:
    std::string display_;
    test::Process program_;
};

class RealInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(test::missing_programs({"Xvfb", "xdotool", "xwininfo"}), "");
        ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    }
    test::XDisplay xvfb;
};

// ---- the shell: what drags the window ----

struct DragCase {
    std::string name;
    std::string control;
    bool moves;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class ShellDrag : public RealInput, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ShellDrag, MovesTheWindowByTheDraggedAmountOrNotAtAll) {
    Page page(xvfb.name(), "shell");
    ASSERT_TRUE(page.open({"brand", "topbar", "nav"})) << page.log();
    const Spot at = *page.spot(GetParam().control);
    const auto [x0, y0] = page.position();
    page.drag(at.cx(), at.cy(), 100, 50);
    const std::pair<int, int> expected = GetParam().moves ? std::pair{x0 + 100, y0 + 50} : std::pair{x0, y0};
    EXPECT_TRUE(test::eventually([&] { return page.position() == expected; }, 60s))
        << "at " << page.position().first << ", " << page.position().second << " from " << x0 << ", " << y0 << "\n"
        << page.log();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(page.position(), expected) << "the window went on moving after the release";
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellDrag,
                         ::testing::Values(DragCase{"brand_block", "brand", true},
                                           DragCase{"top_bar_empty_area", "topbar", true},
                                           DragCase{"nav_item", "nav", false}),
                         [](const auto& info) { return info.param.name; });

// ---- the settings page: the memory slider and the folder input ----

// The slider's thumb for a value, as the page lays the track out (inset 9 at both ends).
int thumb_x(const Spot& slider, float fraction) { return int(slider.x + 9 + fraction * (slider.width - 18)); }

TEST_F(RealInput, ADragFromTheThumbToTheWindowsLeftEdgeEndsAtTheLeastMemory) {
    Page page(xvfb.name(), "settings");
    ASSERT_TRUE(page.open({"slider"})) << page.log();
    ASSERT_EQ(page.told("memory"), "4096");
    const Spot slider = *page.spot("slider");
    // 4096 of the stops 2048, 4096, 8192, 16384 is the second of four.
    page.move(thumb_x(slider, 1.0f / 3), slider.cy());
    page.x({"xdotool", "mousedown", "1"});
    for (int x = thumb_x(slider, 1.0f / 3); x > 0; x -= 80) {
        page.move(std::max(x - 80, 0), slider.cy());
        std::this_thread::sleep_for(40ms);
    }
    page.move(0, slider.cy());  // the window's own left edge, far outside the page's scroll area
    EXPECT_TRUE(page.becomes("memory", "2048")) << page.log();
    page.x({"xdotool", "mouseup", "1"});
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(page.told("memory"), "2048");
}

TEST_F(RealInput, CtrlWheelOverTheSliderStepsTheMemoryAndAPlainWheelScrollsThePage) {
    Page page(xvfb.name(), "settings");
    ASSERT_TRUE(page.open({"slider"})) << page.log();
    const Spot slider = *page.spot("slider");
    page.move(slider.cx(), slider.cy());
    page.x({"xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"});  // the wheel up, with Ctrl held
    EXPECT_TRUE(page.becomes("memory", "4608")) << page.log();
    page.x({"xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl"});
    EXPECT_TRUE(page.becomes("memory", "4096")) << page.log();

    page.x({"xdotool", "click", "5"});  // a plain wheel down over the slider
    EXPECT_TRUE(test::eventually([&] { return page.spot("slider")->y < slider.y; })) << page.log();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(page.told("memory"), "4096") << "a plain wheel changed the memory";
}

TEST_F(RealInput, LeftAndRightInTheFocusedFolderInputMoveItsCaretAndLeaveTheMemory) {
    Page page(xvfb.name(), "settings");
    ASSERT_TRUE(page.open({"slider", "folder"})) << page.log();
    const Spot folder = *page.spot("folder"), slider = *page.spot("slider");
    page.click(folder.cx(), folder.cy());
    page.key("End");
    page.move(slider.cx(), slider.cy());  // the pointer rests on the slider while the keys go
    std::this_thread::sleep_for(200ms);
    page.key("Left");
    page.key("Left");
    page.key("Left");
    page.key("Right");
    page.x({"xdotool", "type", "--window", page.window, "X"});
    // The caret went two places left of the end: the typed letter lands there.
    const std::string folder_text(x_input::kFolder);
    EXPECT_TRUE(page.becomes("folder", folder_text.substr(0, folder_text.size() - 2) + "X" +
                                           folder_text.substr(folder_text.size() - 2)))
        << page.log();
    EXPECT_EQ(page.told("memory"), "4096") << "the caret's keys reached the slider under the pointer";
}

// ---- the debug console ----

// The console's lines as it shows them, without their colour codes.
std::vector<std::string> displayed_lines() {
    std::string joined;
    for (const auto& line : x_input::console_lines()) joined += (joined.empty() ? "" : "\n") + line;
    const std::string text = debug_console::minecraft_presentation(joined).text;
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

constexpr float kLine = 12 * 1.45f;  // the log's line height
constexpr float kPadding = 10;

TEST_F(RealInput, TheConsoleCopiesAMouseSelectionScrollsAPageAndClosesOnEscape) {
    Page page(xvfb.name(), "console");
    ASSERT_TRUE(page.open({"log", "log_area"})) << page.log();
    ASSERT_EQ(page.told("console"), "open");
    const auto lines = displayed_lines();
    ASSERT_TRUE(page.spot("log_area"));
    const Spot log = *page.spot("log"), area = *page.spot("log_area");
    // Following the newest line, the text is scrolled so that its last line is in view: take the three lines
    // from the one whose middle lies a third down the log's area.
    const std::size_t first = std::size_t((area.y + area.height / 3 - log.y - kPadding) / kLine);
    auto middle_of = [&](std::size_t line) { return int(log.y + kPadding + kLine * float(line) + kLine / 2); };
    ASSERT_GT(middle_of(first), int(area.y));
    ASSERT_LT(middle_of(first + 2), int(area.y + area.height));
    ASSERT_LT(first + 2, lines.size());
    const int left = int(log.x + kPadding + 1), right = int(log.x + log.width - kPadding - 20);
    page.move(left, middle_of(first));
    page.x({"xdotool", "mousedown", "1"});
    page.move(left + 100, middle_of(first + 1));
    page.move(right, middle_of(first + 2));
    page.x({"xdotool", "mouseup", "1"});
    std::this_thread::sleep_for(200ms);
    page.key("ctrl+c");
    const std::string expected = lines[first] + "\n" + lines[first + 1] + "\n" + lines[first + 2];
    std::string copied;
    EXPECT_TRUE(test::eventually([&] { return (copied = page.clipboard()) == expected; }, 60s))
        << "copied «" << copied << "», expected «" << expected << "»\n" << page.log();

    // Page Up: 25 lines toward the oldest, so the text moves down by as much.
    page.key("Prior");
    EXPECT_TRUE(test::eventually([&] { return std::abs(page.spot("log")->y - log.y - 25 * kLine) < 0.5f; }))
        << "the text moved from " << log.y << " to " << page.spot("log")->y << "\n" << page.log();

    page.key("Escape");
    EXPECT_TRUE(page.becomes("console", "closed")) << page.log();
}

}  // namespace
}  // namespace qm
