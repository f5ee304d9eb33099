// The counter demo in a real X session (Xvfb), on the OpenGL path and on the raster path: a scripted click
// changes the label, typed text reaches the input, a press on the title row drags the window, a close request reaches update and ends the
// program; the screenshots of both paths agree.
#include <QImage>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "geometry.hpp"
#include "support/support.hpp"
#include "ui_fixture.hpp"
#include "support/x_display.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Screen {
    QImage before;
    QImage after;
};

class Session {
public:
    Session(const std::string& display, bool raster, const char* scale = nullptr)
        : display_(display),
          demo_({.args = raster ? std::vector<std::string>{QM_COUNTER_DEMO, "--raster"} : std::vector<std::string>{QM_COUNTER_DEMO, "--opengl"},
                 .env = env(scale)}) {}

    std::map<std::string, std::optional<std::string>> env(const char* scale) const {
        std::map<std::string, std::optional<std::string>> e{
            {"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", std::nullopt}};
        if (scale) e["QT_SCALE_FACTOR"] = scale;
        return e;
    }
    test::RunResult x(std::vector<std::string> args) {
        // The tools find the display through the environment.
        std::vector<std::string> full{"env", "DISPLAY=" + display_};
        for (auto& a : args) full.push_back(std::move(a));
        return test::run(full, 30s);
    }
    bool await(const std::string& line) { return demo_.wait_for_output(line, 15s, false); }

    std::string window;
    test::Process& demo() { return demo_; }

    bool open() {
        if (!await("ready window=")) return false;
        std::smatch m;
        const std::string out = demo_.out();
        if (!std::regex_search(out, m, std::regex("ready window=(\\d+)"))) return false;
        window = m[1];
        return test::eventually([&] { return x({"xwininfo", "-id", window}).out.find("IsViewable") != std::string::npos; });
    }
    QImage shot(const fs::path& file) {
        auto r = x({"/usr/bin/python3", std::string(QM_TEST_DATA) + "/x11.py", "shot", window, file.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Screenshots until one shows what is expected (a frame reaches the screen a moment after the update).
    template <class F>
    QImage shot_when(const fs::path& file, F&& shows) {
        QImage image;
        test::eventually([&] { return shows(image = shot(file)); }, 10s);
        std::this_thread::sleep_for(300ms);  // and the frame after it, if one was on its way
        return shot(file);
    }
    void click(demo::Spot at) {
        x({"xdotool", "mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y), "click", "1"});
    }
    std::pair<int, int> position() {
        const std::string info = x({"xwininfo", "-id", window}).out;
        std::smatch mx, my;
        std::regex_search(info, mx, std::regex("Absolute upper-left X:\\s+(-?\\d+)"));
        std::regex_search(info, my, std::regex("Absolute upper-left Y:\\s+(-?\\d+)"));
        return {std::stoi(mx[1]), std::stoi(my[1])};
    }

private:
    std::string display_;
    test::Process demo_;
};

bool differs(const QImage& a, const QImage& b, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return true;
    return false;
}

Screen script(const std::string& display, bool raster, const fs::path& dir) {
    Session s(display, raster);
    Screen screen;
    if (!s.open()) {
        ADD_FAILURE() << "the demo did not open its window: " << s.demo().out() << s.demo().err();
        return screen;
    }
    EXPECT_NE(s.demo().out().find(raster ? "renderer raster" : "renderer gl"), std::string::npos) << s.demo().out();
    // Centred on the 1280 × 800 screen, wholly on it: a window one pixel past an edge cannot even be read back
    // from the X server.
    EXPECT_EQ(s.position(), std::make_pair(int(1280 - demo::WINDOW_WIDTH) / 2, int(800 - demo::WINDOW_HEIGHT) / 2));
    const std::string name = raster ? "raster" : "gl";
    const QRect label(demo::LABEL_LEFT, demo::LABEL_TOP, demo::LABEL_RIGHT - demo::LABEL_LEFT,
                      demo::LABEL_BOTTOM - demo::LABEL_TOP);
    const QRect title(0, 0, int(demo::WINDOW_WIDTH), int(demo::TITLE_HEIGHT));
    // The first frame is on the screen once the title's text shows.
    screen.before = s.shot_when(dir / (name + "-before.png"), [&](const QImage& i) {
        QImage flat = i.copy(title);
        flat.fill(i.pixel(2, 2));
        return !i.isNull() && i.copy(title) != flat;
    });

    s.click(demo::BUTTON_SPOT);
    EXPECT_TRUE(s.await("count 1")) << s.demo().out();
    s.click(demo::INPUT_SPOT);
    s.x({"xdotool", "type", "--delay", "20", "Marsh"});
    EXPECT_TRUE(s.await("name Marsh")) << s.demo().out();
    s.x({"xdotool", "mousemove", "--window", s.window, "470", "290"});  // no hover in the screenshot
    screen.after = s.shot_when(dir / (name + "-after.png"),
                               [&](const QImage& i) { return !i.isNull() && differs(screen.before, i, label); });
    EXPECT_TRUE(differs(screen.before, screen.after, label)) << "the label did not change on " << name;
    EXPECT_FALSE(differs(screen.before, screen.after, title));

    const auto [x0, y0] = s.position();
    s.x({"xdotool", "mousemove", "--window", s.window, std::to_string(demo::DRAG_SPOT.x), std::to_string(demo::DRAG_SPOT.y),
         "mousedown", "1"});
    EXPECT_TRUE(s.await("drag")) << s.demo().out();
    for (int i = 0; i < 5; ++i) {
        s.x({"xdotool", "mousemove_relative", "--", "20", "10"});
        std::this_thread::sleep_for(30ms);
    }
    s.x({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(test::eventually([&] { return s.position() == std::make_pair(x0 + 100, y0 + 50); }, 5s))
        << "the window did not follow the drag on " << name;

    auto r = s.x({"/usr/bin/python3", std::string(QM_TEST_DATA) + "/x11.py", "close", s.window});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(s.await("close requested")) << s.demo().out();
    EXPECT_EQ(s.demo().wait(60s), 0) << s.demo().err();
    return screen;
}

TEST(CounterDemo, ClickDragAndCloseOnBothPathsWithTheSamePicture) {
    ui::testing::ensure_app();
    ASSERT_EQ(test::missing_programs({"Xvfb", "xdotool", "xwininfo"}), "");
    test::XDisplay xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    test::TempDir dir;

    const Screen gl = script(xvfb.name(), false, dir.path());
    const Screen raster = script(xvfb.name(), true, dir.path());
    ASSERT_FALSE(gl.after.isNull());
    ASSERT_FALSE(raster.after.isNull());
    gl.after.save(QString::fromStdString(std::string(QM_BINARY_DIR) + "/counter-gl.png"));
    raster.after.save(QString::fromStdString(std::string(QM_BINARY_DIR) + "/counter-raster.png"));
    // Multisampled edges and the GPU's glyph cache differ by a few levels along edges; shapes, colours and
    // text positions agree.
    ui::testing::expect_similar(gl.after, raster.after, 64, 1.0, 0.005);
}

TEST(CounterDemo, TellsTheScaleFactor) {
    ASSERT_EQ(test::missing_programs({"Xvfb", "xwininfo"}), "");
    test::XDisplay xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    Session s(xvfb.name(), true, "2");
    ASSERT_TRUE(s.open()) << s.demo().out() << s.demo().err();
    EXPECT_NE(s.demo().out().find("scale=2"), std::string::npos) << s.demo().out();
    EXPECT_NE(s.x({"xwininfo", "-id", s.window}).out.find("Width: 960"), std::string::npos);
    s.x({"/usr/bin/python3", std::string(QM_TEST_DATA) + "/x11.py", "close", s.window});
    EXPECT_EQ(s.demo().wait(60s), 0);
}

}  // namespace
}  // namespace qm
