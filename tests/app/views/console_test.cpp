// The debug console and the crash report over the core's real state: what the status block shows, every
// control's message, the log's height under the card, the reader's place kept while old lines are trimmed,
// and the colours the log view draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/views/console.hpp"
#include "log_viewer/log_viewer.hpp"
#include "screens.hpp"
#include "theme/palette.hpp"
#include "ui/widgets/text_view.hpp"
#include "ui_fixture.hpp"

namespace qm::screens {
namespace {

namespace msg = app::msg;

// Finds a text by its full content and gives the first match, or null. The pointer leads into the
// layout passed in, so look the node up again after a rebuild.
const ui::LayoutNode* text_node(const ui::LayoutNode& root, std::string_view content) {
    auto found = find_all(root, [&](const ui::LayoutNode& n) {
        const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
        return t && t->content == content;
    });
    return found.empty() ? nullptr : found.front();
}

// Gives the first text view in the layout. The console and the crash report both have one, so a
// test that needs a certain one must have only that overlay open.
const ui::LayoutNode* text_view_node(const ui::LayoutNode& root) {
    auto found = find_all(root, [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::TextViewNode>(n.element->kind);
    });
    return found.empty() ? nullptr : found.front();
}

ui::Point centre(const ui::LayoutNode& n) { return {n.bounds.x + n.bounds.width / 2, n.bounds.y + n.bounds.height / 2}; }

// The layout follows the state only at a rebuild, so tests set the state first and then open the
// console. The same screen is returned for chaining.
Screen& open_console(Screen& s) {
    s.deliver(msg::OpenDebugConsole{});
    s.rebuild();
    return s;
}

// ---- the status block ----

struct StatusCase {
    std::string name;
    bool launching = false;
    float progress = 0;
    bool running = false;
    std::vector<std::string> shown;
    // Texts that must be absent, which is how a case shows that no second variant is drawn beside
    // the first.
    std::vector<std::string> hidden;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
class ConsoleStatus : public ::testing::TestWithParam<StatusCase> {};

// The state is filled directly, without a real launch or game. The launch status is set in every
// case, but it may only appear while launching is true.
TEST_P(ConsoleStatus, ShowsTheFirstMatchingVariant) {
    const auto& c = GetParam();
    Screen s;
    s.state().launching = c.launching;
    s.state().launch_progress = c.progress;
    s.state().launch_status = "Проверка файлов";
    if (c.running) s.state().running_game = app::RunningGame{.server_name = "Skyward", .pid = 4812};
    open_console(s);
    for (const auto& t : c.shown) EXPECT_NE(text_node(s.layout(), t), nullptr) << t;
    for (const auto& t : c.hidden) EXPECT_EQ(text_node(s.layout(), t), nullptr) << t;
}

// text_node compares whole strings, so these have to match the view's texts to the last character.
// The PID is the one the test gives to its running game.
const std::string kIdle = "Клиент не запущен. Журнал сохраняется в реальном времени.";
const std::string kPid = "Игровой процесс запущен (PID: 4812)";

// With a launch and a running game at once, the launch is shown and the PID line is not. A
// progress of 1.2 is written as 120%, although the bar itself stops at full.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleStatus,
    ::testing::Values(StatusCase{"idle", false, 0, false, {kIdle}, {kPid}},
                      StatusCase{"running", false, 0, true, {kPid, "Завершить процесс"}, {kIdle}},
                      StatusCase{"launching", true, 0.25f, false, {"Статус: Проверка файлов", "25%"}, {kIdle}},
                      StatusCase{"a_launch_beats_a_running_game", true, 0.25f, true, {"25%"}, {kPid, kIdle}},
                      StatusCase{"the_label_is_not_clamped", true, 1.2f, false, {"120%"}, {}}),
    [](const auto& info) { return info.param.name; });

struct PortionCase {
    std::string name;
    float progress;
    // The shares of the track's width in thousandths, for the filled part and the part after it.
    std::uint16_t fill, rest;
    // Left empty where the case makes no statement about the label.
    std::string label;
};
void PrintTo(const PortionCase& c, std::ostream* os) { *os << c.name; }
class ConsoleProgress : public ::testing::TestWithParam<PortionCase> {};

// The bar and the label follow different rules, so one progress can give two different numbers:
// the bar is clamped and cut down to whole thousandths, the label is rounded and not clamped.
TEST_P(ConsoleProgress, PortionsAreTruncatedAndTheLabelRounded) {
    const auto& c = GetParam();
    EXPECT_EQ(app::console::progress_portions(c.progress), std::pair(c.fill, c.rest));
    if (!c.label.empty()) {
        EXPECT_EQ(app::console::progress_label(c.progress), c.label);
    }
}

// For 0.2999 both portions are cut separately, 299.9 to 299 and 700.1 to 700, so they add up to
// 999 and not 1000, while the label rounds 29.99 to 30%. At 0.125 the label has the tie 12.5 and
// goes to the even 12.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleProgress,
    ::testing::Values(PortionCase{"quarter", 0.25f, 250, 750, "25%"},
                      PortionCase{"truncated_not_rounded", 0.2999f, 299, 700, "30%"},
                      PortionCase{"tie_at_an_eighth", 0.125f, 125, 875, "12%"},
                      PortionCase{"over_one_is_a_full_bar", 1.2f, 1000, 0, "120%"},
                      PortionCase{"below_zero_is_empty", -0.5f, 0, 1000, "-50%"},
                      PortionCase{"not_a_number_counts_as_zero", std::nanf(""), 0, 1000, ""},
                      PortionCase{"infinity_counts_as_zero", INFINITY, 0, 1000, ""}),
    [](const auto& info) { return info.param.name; });

// The two labels differ in length. A button sized by its text would change its width at every
// toggle and shift the controls beside it.
TEST(Console, TheAutoScrollButtonKeepsItsWidthWithEitherLabel) {
    Screen s;
    open_console(s);
    for (const bool on : {true, false}) {
        s.state().debug_auto_scroll = on;
        s.rebuild();
        const auto* label = text_node(s.layout(), on ? "⬇ Автоскролл: ВКЛ" : "⬇ Автоскролл: ВЫКЛ");
        ASSERT_NE(label, nullptr);
        // The button is found through its label: it is the one whose area contains the label's
        // centre. Exactly one may match, which also rules out overlapping buttons.
        auto buttons = find_all(s.layout(), [&](const ui::LayoutNode& n) {
            return n.element && std::holds_alternative<ui::ButtonNode>(n.element->kind) &&
                   n.bounds.contains(centre(*label));
        });
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0]->bounds.width, 166);
    }
}

// ---- every control's message ----

struct ControlCase {
    std::string name;
    // Chooses the overlay the label is looked for in: the crash report if true, the console if
    // not.
    bool crash = false;
    std::string label;
    app::Message message;
};
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }
class Controls : public ::testing::TestWithParam<ControlCase> {};

// Clicks at the place where the label was laid out, so the test covers the hit test as well as the
// message. A game is set as running in every case because the button that stops it is drawn only
// then.
TEST_P(Controls, SendTheirMessage) {
    const auto& c = GetParam();
    Screen s;
    s.state().running_game = app::RunningGame{.server_name = "Skyward", .pid = 4812};
    if (c.crash) show_crash(s, "Техно", 1, crash_lines());
    else open_console(s);
    const auto* label = text_node(s.layout(), c.label);
    ASSERT_NE(label, nullptr) << c.label;
    const auto sent = s.click(centre(*label));
    ASSERT_FALSE(sent.empty());
    // Only the first message is compared; the click may lead to more.
    EXPECT_EQ(sent.front(), c.message);
}

// The "follow" case relies on auto-scroll being on in a fresh state, as its label says so. The
// "backdrop" case clicks the hint line, which is no button: the press must end there as Noop and
// not reach the screen behind the overlay.
INSTANTIATE_TEST_SUITE_P(
    Overlays, Controls,
    ::testing::Values(ControlCase{"copy_all", false, "Скопировать всё", msg::CopyDebugLog{}},
                      ControlCase{"logs_folder", false, "Папка с логами", msg::OpenLogsDirectory{}},
                      ControlCase{"close", false, "Закрыть", msg::CloseDebugConsole{}},
                      ControlCase{"follow", false, "⬇ Автоскролл: ВКЛ", msg::ToggleDebugLogAutoScroll{}},
                      ControlCase{"to_bottom", false, "⤓ Вниз", msg::ScrollDebugLogToBottom{}},
                      ControlCase{"clear", false, "Очистить", msg::ClearDebugLog{}},
                      ControlCase{"stop_game", false, "Завершить процесс", msg::StopGame{}},
                      ControlCase{"backdrop", false, "Ctrl+C — копировать выделенное · Ctrl+A — выделить всё · Esc — "
                                                     "закрыть. Новые строки поступают всегда; «Вниз» — перейти к ним.",
                                  msg::Noop{}},
                      ControlCase{"close_report", true, "✕ Закрыть отчёт", msg::CloseCrashReport{}},
                      ControlCase{"copy_report", true, "Скопировать отчёт", msg::CopyCrashReport{}},
                      ControlCase{"report_to_console", true, "Журнал отладки", msg::OpenDebugConsole{}},
                      ControlCase{"report_logs_folder", true, "Папка с логами", msg::OpenLogsDirectory{}},
                      ControlCase{"report_to_bottom", true, "⤓ Вниз", msg::ScrollCrashLogToBottom{}}),
    [](const auto& info) { return info.param.name; });

// Each round clicks into the log first to give it the focus, since the key goes to the focused
// widget. The two rounds share one screen, so the console has to be really closed before the
// report's text view can be found as the first one.
TEST(Console, EscapeInTheLogClosesTheConsoleAndTheReport) {
    Screen s;
    for (const auto& line : console_lines(5)) s.state().debug_log.append(line);
    open_console(s);
    (void)s.click(centre(*text_view_node(s.layout())));
    EXPECT_EQ(s.key(ui::NamedKey::Escape).front(), app::Message(msg::CloseDebugConsole{}));
    // The message must also have been applied to the state, not only sent.
    EXPECT_FALSE(s.state().debug_console_open);

    show_crash(s, "Техно", 1, crash_lines());
    (void)s.click(centre(*text_view_node(s.layout())));
    EXPECT_EQ(s.key(ui::NamedKey::Escape).front(), app::Message(msg::CloseCrashReport{}));
    EXPECT_FALSE(s.state().crash_report);
}

// ---- the log under the card ----

TEST(Console, ALongLogLeavesTheRowsUnderItTheirHeight) {
    Screen s;
    // 2000 lines are far more than the window can show, so a log that took the height of its
    // content would push the rows below it out of the card.
    fill_console(s, console_lines(2000));
    open_console(s);
    const auto* hint = text_node(s.layout(), "Ctrl+C — копировать выделенное · Ctrl+A — выделить всё · Esc — "
                                             "закрыть. Новые строки поступают всегда; «Вниз» — перейти к ним.");
    ASSERT_NE(hint, nullptr);
    // A row squeezed by the log would still be in the layout, but with hardly any height, so
    // finding the node is not enough.
    EXPECT_GT(hint->bounds.height, 10);
    // The lower limit is 688 in a window 720 high.
    EXPECT_LE(hint->bounds.bottom(), 720 - 16 - 16) << "inside the card";

    show_crash(s, "Техно", 1, console_lines(500));
    // Closes the console from the first half, so that the report is laid out without it.
    s.deliver(msg::CloseDebugConsole{});
    s.rebuild();
    // The report's hint is shorter than the console's, and as whole texts are compared, this
    // cannot find the other one.
    const auto* report_hint = text_node(s.layout(), "Ctrl+C — копировать выделенное · Ctrl+A — выделить всё · Esc — закрыть");
    ASSERT_NE(report_hint, nullptr);
    EXPECT_GT(report_hint->bounds.height, 10);
    const auto* copy = text_node(s.layout(), "Скопировать отчёт");
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(copy->bounds.bottom(), report_hint->bounds.y);
}

// ---- the crash report's header ----

TEST(CrashReport, TheHeaderNamesTheServerAndTheSignedExitCode) {
    Screen s;
    show_crash(s, "Техно", 1, crash_lines());
    EXPECT_NE(text_node(s.layout(), "Сбой при запуске или работе Техно"), nullptr);
    EXPECT_NE(text_node(s.layout(), "Код завершения: 1. Последние строки журнала процесса."), nullptr);
    // The code is printed with its sign. Read as an unsigned 32-bit number, the same value would
    // appear as 3221225477.
    show_crash(s, "Техно", -1073741819, crash_lines());
    EXPECT_NE(text_node(s.layout(), "Код завершения: -1073741819. Последние строки журнала процесса."), nullptr);

    // Without a report the view shows its defaults.
    s.state().crash_report.reset();
    // The overlay's view is called directly and laid out by an interface of its own, so the result
    // does not depend on whether the screen would show the overlay without a report.
    ui::Interface alone;
    alone.rebuild(s.state().view_crash_overlay(), kWindow);
    EXPECT_NE(text_node(alone.layout(), "Сбой при запуске или работе Minecraft"), nullptr);
    EXPECT_NE(text_node(alone.layout(), "Код завершения: -1. Последние строки журнала процесса."), nullptr);
}

// ---- the reader's place ----

// The window y of the view's line with this text, if it is one of the view's lines.
std::optional<float> line_y(const Screen& s, std::string_view text) {
    // The result is empty both when there is no text view and when the line has been trimmed away,
    // so a caller has to check it before use.
    const auto* view = text_view_node(s.layout());
    if (!view) return std::nullopt;
    const auto& content = std::get<ui::TextViewNode>(view->element->kind).content;
    // The view has one child for each line of its content, in the same order, so the index of the
    // line is also the index of its box.
    for (std::size_t i = 0; i < content.line_count(); ++i)
        if (content.line(i) == text) return view->children[i].bounds.y;
    return std::nullopt;
}

// Without a correction of the scroll offset, removing 100 lines at the top would move everything
// else up by the height of 100 lines. The test watches one line across such a trim.
TEST(Console, TheLinesStayInPlaceWhileOldOnesAreTrimmed) {
    Screen s;
    auto& st = s.state();
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; ++i) lines.push_back(fmt::format("[12:00:00] [main/INFO]: line {}", i));
    for (const auto& l : lines) st.debug_log.append(l);
    open_console(s);
    (void)s.send(ui::WheelScrolled{{640, 400}, {0, 25}, false});  // up: following stops
    // While following is on, the view jumps to the newest line at each rebuild, and there would be
    // no reader's place to keep.
    ASSERT_FALSE(st.debug_auto_scroll);
    s.rebuild();
    const std::string watched = "[12:00:00] [main/INFO]: line 1900";
    const auto before = line_y(s, watched);
    ASSERT_TRUE(before);
    // The line has to be within the visible part of the log, so that the comparison is about
    // something the reader really sees.
    ASSERT_GT(*before, 100);
    ASSERT_LT(*before, 600);

    // One rebuild that appends 100 lines and trims 100 from the top, through the core's real buffer.
    for (int i = 2000; i < 2100; ++i) st.debug_log.append(fmt::format("[12:00:00] [main/INFO]: line {}", i));
    st.rebuild_debug_log_content();
    // Makes sure that the trim took place: last_trim holds the removed text, with one line feed
    // for each line. Without this check the test could pass because nothing was removed.
    ASSERT_EQ(std::count(st.debug_log.last_trim.begin(), st.debug_log.last_trim.end(), '\n'), 100);
    s.rebuild();
    const auto after = line_y(s, watched);
    ASSERT_TRUE(after);
    // Half a pixel allows for float rounding and is far less than the height of one line.
    EXPECT_NEAR(*after, *before, 0.5);
}

// ---- pixels ----

int byte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
// Each channel may differ by the tolerance on its own; alpha is not compared. The colour's floats
// are brought to 0 to 255 first, with values outside 0 to 1 clamped.
bool near(QRgb p, ui::Color c, int tolerance) {
    return std::abs(qRed(p) - byte(c.r)) <= tolerance && std::abs(qGreen(p) - byte(c.g)) <= tolerance &&
           std::abs(qBlue(p) - byte(c.b)) <= tolerance;
}
// Pixels of that colour inside the rectangle.
int count_of(const QImage& image, ui::Rect r, ui::Color c, int tolerance = 6) {
    // Fractions of the rectangle's edges are cut off, and the right and bottom edges are not
    // included. The rectangle has to lie inside the image.
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y)
        for (int x = int(r.x); x < int(r.right()); ++x) n += near(image.pixel(x, y), c, tolerance) ? 1 : 0;
    return n;
}

TEST(ConsolePixels, FrameBackgroundTonesAndScrollBar) {
    Screen s;
    // Full blocks fill nearly their whole cell with the text colour, so a count of matching pixels
    // hardly depends on the font's shapes or its smoothing.
    std::vector<std::string> lines = {"[main/WARN] ████████", "[12:00:00] [main/INFO]: §c████████", "[QuillMarsh] ████████"};
    // These lines make the log higher than its view, which is what brings up the scroll bar
    // checked below.
    for (int i = 0; i < 60; ++i) lines.push_back("[main/ERROR] ████████");
    fill_console(s, lines);
    open_console(s);
    (void)s.send(ui::WheelScrolled{{640, 400}, {0, 100}, false});  // to the oldest lines
    s.rebuild();
    const QImage image = s.render();
    const auto* view = text_view_node(s.layout());
    ASSERT_NE(view, nullptr);
    // The view was scrolled to the oldest lines, so its first three children are the three special
    // lines and are visible in the image.
    const ui::Rect first = view->children[0].bounds, second = view->children[1].bounds, third = view->children[2].bounds;
    EXPECT_GT(count_of(image, first, ui::Color::from_rgb8(0xFF, 0xD3, 0x5C)), 300) << "the warning's amber";
    // A § colour code in the text wins over the colour of the line's level.
    EXPECT_GT(count_of(image, second, ui::Color::from_rgb8(0xFF, 0x55, 0x55)), 300) << "§c over an INFO line";
    EXPECT_GT(count_of(image, third, ui::Color::from_rgb8(0x48, 0xC3, 0xF0)), 300) << "the launcher's blue";
    // Inside the frame the editor's background, and the frame's 1-pixel border around it.
    const auto* area = find_id(s.layout(), "debug-log-scroll");
    ASSERT_NE(area, nullptr);
    const ui::Rect a = area->bounds;
    EXPECT_TRUE(near(image.pixel(int(a.x + 3), int(a.y + 3)), ui::Color::from_rgb8(0x04, 0x0D, 0x14), 2));
    // (its left side: the frame's x is whole, its y need not be)
    EXPECT_TRUE(near(image.pixel(int(std::lround(a.x)) - 1, int(a.y + a.height / 2)), ui::Color::from_rgb8(0x23, 0x4A, 0x5E), 4));
    // The rail and the scroller at the right edge.
    const int rail_x = int(a.right() - 5);
    // One column of pixels, 5 from the right edge, is read from top to bottom. Rail and scroller
    // have different colours, so the part of the rail covered by the scroller is counted only as
    // scroller.
    int rail = 0, scroller = 0;
    for (int y = int(a.y); y < int(a.bottom()); ++y) {
        rail += near(image.pixel(rail_x, y), ui::Color::from_rgb8(0x10, 0x24, 0x31), 3) ? 1 : 0;
        scroller += near(image.pixel(rail_x, y), ui::Color::from_rgb8(0x62, 0x8A, 0xA3), 3) ? 1 : 0;
    }
    EXPECT_GT(rail, 50);
    EXPECT_GT(scroller, 16);
}

// Checks in pixels what the portions 250 and 750 mean on the screen.
TEST(ConsolePixels, TheLaunchFillCoversAQuarterOfTheTrackAtAQuarter) {
    Screen s;
    s.state().launching = true;
    s.state().launch_progress = 0.25f;
    open_console(s);
    const QImage image = s.render();
    // The track has no id here, so it is recognised by its size: a container exactly 6 high and
    // wider than 200.
    auto tracks = find_all(s.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::ContainerNode>(n.element->kind) && n.bounds.height == 6 &&
               n.bounds.width > 200;
    });
    ASSERT_FALSE(tracks.empty());
    const ui::Rect t = tracks.front()->bounds;
    int fill = 0;
    // Reads the middle row of the 6-pixel track, away from its upper and lower edges.
    for (int x = int(t.x); x < int(t.right()); ++x) fill += near(image.pixel(x, int(t.y + 3)), theme::ACCENT, 8) ? 1 : 0;
    // Three pixels of tolerance cover the ends of the fill, where smoothed pixels may not match
    // the accent colour.
    EXPECT_NEAR(fill, t.width / 4, 3);
}

}  // namespace
}  // namespace qm::screens
