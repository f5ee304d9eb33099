// The real tiny game started through the game process start, its lines and its exit report handed to the
// core as the launch pipeline hands them on (a forwarder thread between the game's line channel and the
// loop, the loop draining what came and building the view once per drained batch), with the debug console
// open and the game's own presentation of colour codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/text.hpp"
#include "debug_console/highlighter.hpp"
#include "runner/process/fixture.hpp"
#include "runner/process_start.hpp"
#include "screens.hpp"
#include "theme/palette.hpp"
#include "ui/widgets/text_view.hpp"

namespace qm::screens {
namespace {

using namespace std::chrono_literals;
namespace msg = app::msg;

// The lines the forwarder has moved out of the game's channel, for the loop to drain in one go.
class Forwarded {
public:
    void push(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        ready_.notify_one();
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        ready_.notify_one();
    }
    // Everything that came since the last drain; empty once the stream has ended and nothing is left.
    std::deque<std::string> drain() {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, 30s, [&] { return ended_ || !lines_.empty(); });
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

class GameFlood : public ::testing::Test {
protected:
    GameFlood() {
        s.harness.presenter_port = &presenter;
        (void)s.harness.boot();
        s.state().logos = logos_for(1);
        s.state().config.debug_mode = false;  // the core adds no lines of its own around the game's
        s.state().launch_attempt = 1;
        s.state().launch_attempt_open = true;
        s.deliver(msg::OpenDebugConsole{});
    }

    // Runs the game to its end; returns its exit report after the core has had it.
    runner::ProcessExitInfo play(std::vector<std::string> args) {
        auto [sender, receiver] = Channel<std::string>::make(runner::kGameLineCapacity);
        auto game = runner::spawn_minecraft_process(build.context(std::move(args)), std::move(sender));
        EXPECT_TRUE(game) << (game ? "" : game.error());
        if (!game) return {};
        Forwarded forwarded;
        std::thread forwarder([&forwarded, lines = std::move(receiver)]() mutable {
            while (auto line = lines.recv()) forwarded.push(std::move(*line));
            forwarded.end();
        });
        s.deliver(msg::LaunchPipelineEvent{{runner::LaunchEvent::Started{"Skyward", "skyward", game->pid}}, 1});
        for (auto batch = forwarded.drain(); !batch.empty(); batch = forwarded.drain()) {
            for (auto& line : batch) {
                received.push_back(line);
                (void)s.harness.send(msg::LaunchPipelineEvent{{runner::LaunchEvent::GameOutput{std::move(line)}}, 1});
            }
            (void)s.harness.send(msg::DebugLogTimerTick{});
            s.rebuild();
        }
        forwarder.join();
        auto report = game->exit.recv_for(60s);
        EXPECT_TRUE(report);
        if (!report) return {};
        s.deliver(msg::LaunchPipelineEvent{{runner::LaunchEvent::Exited{*report}}, 1});
        return *report;
    }

    std::vector<std::string> shown_lines(const app::EditorContent& content) const {
        const std::string text = content.text();
        std::vector<std::string> out;
        for (auto piece : text::split(text, '\n')) out.emplace_back(piece);
        return out;
    }

    app::MinecraftPresenter presenter;
    Screen s;
    test::TinyBuild build;
    std::vector<std::string> received;  // the lines in the order the core had them
};

int line_number(std::string_view line) {
    if (line.rfind("line ", 0) != 0) return -1;
    return std::stoi(std::string(line.substr(5)));
}

// How many pixels of the log view's area are within a few steps of the colour.
int pixels_of(const QImage& image, const ui::Rect& area, ui::Color c) {
    int n = 0;
    for (int y = int(area.y); y < int(area.bottom()); ++y)
        for (int x = int(area.x); x < int(area.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - int(c.r * 255 + 0.5f)) <= 8 && std::abs(qGreen(p) - int(c.g * 255 + 0.5f)) <= 8 &&
                std::abs(qBlue(p) - int(c.b * 255 + 0.5f)) <= 8)
                ++n;
        }
    return n;
}

// The part of a rectangle inside the window (the log view is as tall as its text, in a scrollable).
ui::Rect on_screen(ui::Rect r) {
    const float top = std::max(0.0f, r.y), bottom = std::min(kWindow.height, r.bottom());
    const float left = std::max(0.0f, r.x), right = std::min(kWindow.width, r.right());
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

const ui::LayoutNode* log_view(const ui::LayoutNode& root) {
    auto found = find_all(root, [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::TextViewNode>(n.element->kind);
    });
    return found.empty() ? nullptr : found.front();
}

bool holds(const ui::LayoutNode& n, const ui::LayoutNode* target) {
    if (&n == target) return true;
    return std::any_of(n.children.begin(), n.children.end(), [&](const ui::LayoutNode& c) { return holds(c, target); });
}

// The scrollable that shows the log view: the innermost one around it.
const ui::LayoutNode* scroll_area_of(const ui::LayoutNode& root, const ui::LayoutNode* view) {
    if (!view) return nullptr;
    const auto around = find_all(root, [&](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::ScrollableNode>(n.element->kind) && holds(n, view);
    });
    return around.empty() ? nullptr : around.back();
}

TEST_F(GameFlood, TheConsoleEndsWithTheGamesLastTwoThousandLinesInOrder) {
    // The game pauses before its two formatted lines, so that they find room in the line channel even on a
    // loaded machine: a flood may drop lines for the console, and the checks below need those two.
    const auto report = play({"--qm-lines=10000", "--qm-sleep=2000", "--qm-format"});
    EXPECT_EQ(report.exit_code, 0);
    EXPECT_FALSE(s.state().crash_report.has_value());
    // Under a flood the game's readers drop the lines the pipeline cannot take at once (for the console only);
    // what the core had, it keeps: its last 2,000 lines, in their order.
    ASSERT_GT(received.size(), app::kDebugLogCapacity);
    EXPECT_TRUE(std::equal(s.state().debug_log.lines.begin(), s.state().debug_log.lines.end(),
                           received.end() - std::ptrdiff_t(app::kDebugLogCapacity), received.end()));

    const auto lines = shown_lines(s.state().debug_log.content);
    ASSERT_EQ(lines.size(), app::kDebugLogCapacity);
    // The last two are the formatted ones: the codes taken out, the Windows-1251 bytes replaced.
    EXPECT_EQ(lines.back().rfind("cp:", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("\xEF\xBF\xBD"), std::string::npos) << lines.back();
    EXPECT_EQ(lines.back().find('\xCF'), std::string::npos);
    EXPECT_EQ(lines[lines.size() - 2], "Зелёный жирный текст");
    // Before them the numbered lines, none out of order.
    EXPECT_GT(line_number(lines[lines.size() - 3]), 0) << lines[lines.size() - 3];
    for (std::size_t i = 1; i + 2 < lines.size(); ++i)
        ASSERT_GT(line_number(lines[i]), line_number(lines[i - 1])) << "at " << i << ": " << lines[i];
    EXPECT_EQ(s.state().debug_log.lines.back(), received.back());

    // Drawn, following the newest line: the green of "§a" and the log's ordinary text both show.
    s.rebuild();
    const QImage image = s.render();
    const ui::LayoutNode* view = log_view(s.layout());
    ASSERT_NE(view, nullptr);
    const ui::Rect area = on_screen(view->bounds);
    ASSERT_GT(area.height, 100);
    EXPECT_GT(pixels_of(image, area, ui::Color::from_rgb8(0x55, 0xFF, 0x55)), 20) << "no §a green in the last lines";
    EXPECT_GT(pixels_of(image, area, debug_console::tone_color(debug_console::LogTone::Info)), 20);
}

TEST_F(GameFlood, AThrowingGameOpensTheCrashReportWithItsTraceInTheErrorTone) {
    const auto report = play({"--qm-lines=30", "--qm-throw"});
    EXPECT_EQ(report.exit_code, 1);
    ASSERT_TRUE(s.state().crash_report.has_value());
    EXPECT_EQ(s.state().crash_report->exit_code, 1);

    const auto lines = shown_lines(s.state().crash_log);
    debug_console::LogHighlighter highlighter(s.state().crash_log_spans);
    std::optional<std::size_t> frame;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        (void)highlighter.highlight_line(lines[i]);
        if (!frame && lines[i].find("at TinyGame.main(TinyGame.java:") != std::string::npos) frame = i;
    }
    ASSERT_TRUE(frame) << "no stack frame of the game in the report";
    EXPECT_EQ(highlighter.tones()[*frame], debug_console::LogTone::Error);

    // The report is on screen, and the frame's line is drawn in the error tone. The two streams have no common
    // order, so the trace may lie anywhere in the log: it is scrolled into view when the newest lines hide it.
    auto band = [&]() -> std::optional<ui::Rect> {
        const ui::LayoutNode* view = log_view(s.layout());
        const ui::LayoutNode* area = scroll_area_of(s.layout(), view);
        if (!view || !area) return std::nullopt;
        const float y = view->bounds.y + 10 + 17.4f * float(*frame);
        if (y < area->bounds.y || y + 17.4f > area->bounds.bottom()) return std::nullopt;
        return ui::Rect{view->bounds.x, y, view->bounds.width, 17.4f};
    };
    if (!band()) {
        const ui::LayoutNode* view = log_view(s.layout());
        ASSERT_NE(view, nullptr);
        const ui::Rect shown = on_screen(view->bounds);
        (void)s.send(ui::WheelScrolled{{shown.x + shown.width / 2, shown.y + shown.height / 2}, {0, 200}});
    }
    const auto line = band();
    ASSERT_TRUE(line) << "the frame's line (" << *frame << " of " << lines.size() << ") does not come into view";
    EXPECT_GT(pixels_of(s.render(), *line, debug_console::tone_color(debug_console::LogTone::Error)), 20);
}

}  // namespace
}  // namespace qm::screens
