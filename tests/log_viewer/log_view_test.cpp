// The log view through the GUI layer's interface: keys, the pointer's actions with their resolved positions,
// the wheel, following, the keep-place correction, the scroll rules, and the colours it draws.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <string>

#include "debug_console/presentation.hpp"
#include "log_viewer/log_viewer.hpp"
#include "ui/interface.hpp"
#include "ui/widgets/text_view.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using ui::TextAction;
using ui::TextPosition;
using A = TextAction;
using M = A::Motion;

// Height of one row of the log in pixels; the scroll tests count in it, so a page of 25 rows is 25
// * 17.4 = 435.
constexpr float kLine = 17.4f;
// The text starts inside the frame (1) and the view's padding (10); a JetBrains Mono glyph is 0.6 em wide.
constexpr float kTextLeft = 11;
// Code that starts from text_top() takes 1 off this, because the measured top of the view already
// lies inside the frame.
constexpr float kTextTop = 11;
// 7.2 pixels for a glyph at size 12, so 100 glyphs are 720 pixels wide.
constexpr float kAdvance = 12 * 0.6f;

std::string numbered(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i > 0 ? "\n" : "") + ("line " + std::to_string(i));
    return text;
}

// Keeps the text in memory, so a test can read what a copy wrote without touching the system's
// clipboard.
struct TestClipboard : ui::Clipboard {
    std::string text;
    std::string read() override { return text; }
    void write(const std::string& t) override { text = t; }
};

// Plays the part of the core around one log view: build() lays the view out from `raw`, send()
// feeds it an event and applies the resulting actions. The content and the interface outlive a
// build, so cursor, selection and scroll place carry over; a test calls build() again to show a
// changed content.
class LogView : public ::testing::Test {
protected:
    void SetUp() override { ui::testing::ensure_app(); }

    // The log view of the content at the top of a 600 × 300 box, as the core would show it.
    void build(std::optional<log_viewer::ScrollSync> sync = std::nullopt) {
        // The content is made anew only when `raw` differs from the text it came from, since a new
        // one would lose the cursor and selection. The spans are taken afresh at each build. A
        // test that edits the content itself must set `content_raw` along with `raw` to keep it.
        const auto shown = debug_console::minecraft_presentation(raw);
        if (!content || content_raw != raw) {
            content = ui::TextContent(shown.text);
            content_raw = raw;
        }
        spans = shown.spans;
        auto view = log_viewer::view(
            *content, spans, "log", [](TextAction a) { return ui::Message(std::move(a)); },
            [](const ui::Viewport& v) { return ui::Message(v); }, ui::Message(std::string("escape")), std::move(sync));
        ui.rebuild(ui::container(std::move(view)).width(600).height(300), {600, 300});
    }

    // The messages an event leads to; actions are applied to the content as the core does (but scrolls).
    std::vector<ui::Message> send(const ui::Event& e) {
        // The clock moves on by a second after each event, so two presses sent this way are not
        // taken for a double click.
        auto out = ui.on_event(e, &clipboard, now);
        now += std::chrono::seconds(1);
        for (const auto& m : out.messages)
            if (const auto* a = m.get<TextAction>()) {
                // Scrolling is the interface's business and editing the content's: an action that
                // navigation() maps to an operation moves the scrollable, and a Scroll stops
                // there, while a move to the end of the document does both.
                if (auto op = log_viewer::navigation("log", *a)) ui.operate(*op);
                if (!std::holds_alternative<A::Scroll>(a->value)) content->apply(*a);
            }
        return out.messages;
    }
    std::vector<ui::Message> key(ui::KeyEvent k) { return send(ui::KeyPressed{std::move(k)}); }

    // The text view's top in the window: how far the scrollable moved it.
    float text_top() const {
        // Searches the laid-out tree for the text view. The top gets smaller as the view scrolls
        // toward the newest line. Without a text view the result is NAN, which fails the
        // comparisons made with it.
        const ui::LayoutNode* found = nullptr;
        std::function<void(const ui::LayoutNode&)> walk = [&](const ui::LayoutNode& n) {
            if (n.element && std::holds_alternative<ui::TextViewNode>(n.element->kind)) found = &n;
            for (const auto& c : n.children) walk(c);
        };
        walk(ui.layout());
        return found ? found->bounds.y : NAN;
    }

    ui::Point at(std::size_t line, std::size_t column) const {
        return {kTextLeft + kAdvance * float(column) + 1, text_top() + kTextTop - 1 + kLine * float(line) + kLine / 2};
    }

    std::string raw = "alpha beta\ngamma delta\nepsilon zeta";
    std::string content_raw;
    // Empty until the first build(), so send() may apply actions only after one.
    std::optional<ui::TextContent> content;
    debug_console::SpanTable spans;
    ui::Interface ui;
    TestClipboard clipboard;
    // The time the interface is told; tests move it by hand, so click timing does not depend on
    // how fast they run.
    ui::Clock::time_point now = ui::Clock::time_point{} + std::chrono::hours(1);
};

// Drops the other messages, such as viewports and the escape string, and keeps the order of the
// actions.
std::vector<TextAction> actions_of(const std::vector<ui::Message>& messages) {
    std::vector<TextAction> out;
    for (const auto& m : messages)
        if (const auto* a = m.get<TextAction>()) out.push_back(*a);
    return out;
}

// ---- keys ----

struct KeyCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    ui::KeyEvent key;
    std::optional<TextAction> action;  // the one action sent, if any
    bool escape = false;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

ui::KeyEvent named(ui::NamedKey k, ui::Modifiers m = {}) { return {k, 0, "", m}; }
ui::KeyEvent ctrl(char32_t c) { return {ui::NamedKey::None, c, "", {.ctrl = true}}; }

// LogView already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LogViewKeys : public LogView, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LogViewKeys, MapAsTheLogBindingSays) {
    const auto& c = GetParam();
    build();
    send(ui::MousePressed{at(1, 2)});
    send(ui::MouseReleased{at(1, 2)});
    build();  // the view shows the cursor the click put there
    const auto before = *content;
    const auto messages = key(c.key);
    const auto actions = actions_of(messages);
    if (c.action) {
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0], *c.action);
    } else {
        EXPECT_TRUE(actions.empty());
    }
    // Escape is looked for as the last message, and its absence is checked for the other keys too.
    const bool escaped = !messages.empty() && messages.back().get<std::string>() &&
                         *messages.back().get<std::string>() == "escape";
    EXPECT_EQ(escaped, c.escape);
    // A key without an action must leave text, cursor and selection as they were: the log is
    // read-only, so typing, cut and paste do nothing.
    if (!c.action) {
        EXPECT_EQ(*content, before);
    }
}

// A page is 25 lines whatever the modifiers, positive toward the newest line. Up from the clicked
// position {1, 2} arrives as {0, 2}.
INSTANTIATE_TEST_SUITE_P(
    Keys, LogViewKeys,
    ::testing::Values(
        KeyCase{"typing", {ui::NamedKey::None, 'x', "x", {}}},
        KeyCase{"enter", named(ui::NamedKey::Enter)},
        KeyCase{"backspace", named(ui::NamedKey::Backspace)},
        KeyCase{"delete", named(ui::NamedKey::Delete)},
        KeyCase{"cut", ctrl('x')},
        KeyCase{"paste", ctrl('v')},
        KeyCase{"page_down", named(ui::NamedKey::PageDown), A{A::Scroll{25}}},
        KeyCase{"page_down_with_shift", named(ui::NamedKey::PageDown, {.shift = true}), A{A::Scroll{25}}},
        KeyCase{"page_up_with_ctrl", named(ui::NamedKey::PageUp, {.ctrl = true}), A{A::Scroll{-25}}},
        KeyCase{"escape", named(ui::NamedKey::Escape), std::nullopt, true},
        KeyCase{"select_all", ctrl('a'), A{A::SelectAll{}}},
        KeyCase{"shift_left_selects", named(ui::NamedKey::Left, {.shift = true}), A{A::Select{M::Left, 0, std::nullopt}}},
        KeyCase{"ctrl_end_moves_to_the_end", named(ui::NamedKey::End, {.ctrl = true}),
                A{A::Move{M::DocumentEnd, 0, std::nullopt}}},
        // Up and Down go by the rows the view shows: resolved here.
        KeyCase{"up_is_resolved", named(ui::NamedKey::Up), A{A::Move{M::Up, 0, TextPosition{0, 2}}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LogView, KeysReachTheViewOnlyWhileItIsFocused) {
    build();
    // Nothing has been clicked yet, so the view has no focus.
    EXPECT_TRUE(key(ctrl('a')).empty());
    send(ui::MousePressed{at(0, 0)});
    EXPECT_EQ(actions_of(key(ctrl('a'))).size(), 1u);
    send(ui::MousePressed{{5, 295}});  // below the text, outside the view
    EXPECT_TRUE(key(ctrl('a')).empty());
}

TEST_F(LogView, SelectAllThenCopyPutsExactlyTheDisplayedTextOnTheClipboard) {
    // Mixes both kinds of format code, Cyrillic text and a CRLF: the codes vanish from the copy,
    // the line ending stays as it was.
    raw = "§cred §lbold\n[main/WARN] Привет &aмир\r\nplain";
    build();
    send(ui::MousePressed{at(0, 0)});
    key(ctrl('a'));
    build();
    key(ctrl('c'));
    EXPECT_EQ(clipboard.text, "red bold\n[main/WARN] Привет мир\r\nplain");
}

// ---- the pointer ----

TEST_F(LogView, ClickDragDoubleAndTripleClickCarryTheResolvedPositions) {
    build();
    EXPECT_EQ(actions_of(send(ui::MousePressed{at(2, 3)})), (std::vector<TextAction>{A{A::Click{{2, 3}}}}));
    EXPECT_EQ(actions_of(send(ui::MouseMoved{at(0, 1)})), (std::vector<TextAction>{A{A::Drag{{0, 1}}}}));
    send(ui::MouseReleased{at(0, 1)});
    build();
    // The drag ran backwards from {2, 3} to {0, 1}; the selected text still reads forwards.
    EXPECT_EQ(content->selected_text(), "lpha beta\ngamma delta\neps");

    // Presses in quick succession at one place: word, then line.
    now += std::chrono::hours(1);
    // Column 8 lies within "delta", which spans columns 6 to 11 of "gamma delta".
    const ui::Point p = at(1, 8);
    // Like send(), but with 100 ms between events, so presses are 200 ms apart and count as one
    // series.
    auto quick = [&](const ui::Event& e) {
        auto out = ui.on_event(e, &clipboard, now);
        now += std::chrono::milliseconds(100);
        for (const auto& m : out.messages)
            if (const auto* a = m.get<TextAction>()) content->apply(*a);
        return actions_of(out.messages);
    };
    EXPECT_EQ(quick(ui::MousePressed{p}), (std::vector<TextAction>{A{A::Click{{1, 8}}}}));
    quick(ui::MouseReleased{p});
    EXPECT_EQ(quick(ui::MousePressed{p}),
              (std::vector<TextAction>{A{A::SelectWord{TextPosition{1, 6}, TextPosition{1, 11}}}}));
    quick(ui::MouseReleased{p});
    EXPECT_EQ(quick(ui::MousePressed{p}),
              (std::vector<TextAction>{A{A::SelectLine{TextPosition{1, 0}, TextPosition{1, 11}}}}));
    EXPECT_EQ(content->selected_text(), "gamma delta");
}

TEST_F(LogView, TheWheelOverTheTextScrollsTheScrollable) {
    raw = numbered(100);
    build();
    const float resting = text_top();
    // 100 rows are 1740 pixels in a box of 300, so the top of the text lies over 1000 pixels above
    // the window.
    EXPECT_LT(resting, -1000) << "anchored at the end: the newest line shows";
    const auto messages = send(ui::WheelScrolled{{300, 150}, {0, 1}, false});
    EXPECT_GT(text_top(), resting);
    ASSERT_FALSE(messages.empty());
    const auto* viewport = messages.back().get<ui::Viewport>();
    ASSERT_NE(viewport, nullptr);
    EXPECT_NEAR(viewport->offset.y, text_top() - resting, 0.01) << "the viewport counts from the newest line";
}

TEST_F(LogView, PageDownMovesTwentyFiveLinesTowardTheNewestLine) {
    raw = numbered(200);
    build();
    ui.operate(log_viewer::bottom("log"));
    // The amount runs from 0 at the newest line to 1 at the oldest.
    ui.operate({ui::WidgetOperation::Kind::SnapTo, "log", {0, 1}});  // the oldest line
    const float top = text_top();
    send(ui::MousePressed{at(3, 1)});
    key(named(ui::NamedKey::PageDown));
    // Going toward the newest line moves the text up, so its top drops by 25 * 17.4 = 435; 200
    // rows leave room for the whole step.
    EXPECT_NEAR(top - text_top(), 435, 0.01);
    key(named(ui::NamedKey::PageUp));
    EXPECT_NEAR(text_top(), top, 0.01);
}

// ---- following and keeping the place ----

TEST_F(LogView, FollowingSnapsToTheNewestLineAtEveryLayout) {
    raw = numbered(100);
    log_viewer::ScrollSync sync{.follow_bottom = true};
    build(sync);
    const float newest = text_top();
    // Scrolls away from the end, so the next build has something to snap back.
    send(ui::WheelScrolled{{300, 150}, {0, 3}, false});
    EXPECT_GT(text_top(), newest);
    raw = numbered(110);
    sync.revision = 1;
    build(sync);
    // Ten more rows put the top 174 pixels higher when the newest line shows.
    EXPECT_NEAR(text_top(), newest - 10 * kLine, 0.01);
}

TEST_F(LogView, TheFirstLayoutOnlyRecordsAndARecreatedContentIsNotCorrected) {
    raw = numbered(100);
    build();
    const float resting = text_top();  // where the area rests by itself: at the newest line
    // Replaces the interface in place, since the one that measured `resting` has already had a
    // layout and the next build must be the first. The fixture later destroys the new object as
    // its member.
    ui.~Interface();
    new (&ui) ui::Interface();
    log_viewer::ScrollSync sync{.trim = "gone\n", .revision = 1};
    build(sync);
    const float first = text_top();
    EXPECT_NEAR(first, resting, 0.01) << "the first layout only records";
    send(ui::WheelScrolled{{300, 150}, {0, 2}, false});
    const float read = text_top();
    EXPECT_GT(read, first);
    // A new content with a trim text, but made from scratch: no correction.
    sync.revision = 2;
    // The trim text is still set and the revision has changed, so this flag alone keeps the view
    // from moving by a row.
    sync.recreated = true;
    build(sync);
    EXPECT_NEAR(text_top(), read, 0.01);
}

TEST_F(LogView, ATrimOfOneEmptyLineMovesTheViewByOneLine) {
    // The newline ends the row it stands on and opens no further one.
    EXPECT_NEAR(log_viewer::ExternalScroll::trimmed_height("\n", 600), kLine, 0.01);
    EXPECT_NEAR(log_viewer::ExternalScroll::trimmed_height("§ca\n§lb\n", 600), 2 * kLine, 0.01);
    // A line wider than the content less its padding wraps: measured at that width.
    const std::string wide(100, 'x');  // 720 pixels of glyphs
    // The padding leaves 600 - 20 = 580 pixels, so 720 pixels of glyphs take two rows.
    EXPECT_NEAR(log_viewer::ExternalScroll::trimmed_height(wide + "\n", 600), 2 * kLine, 0.01);
}

// ---- highlighting ----

bool near(QRgb p, ui::Color c, int tolerance) {
    // Brings a channel from the range 0 to 1 to the 0 to 255 of the pixel.
    auto b = [](float v) { return int(std::lround(v * 255)); };
    return std::abs(qRed(p) - b(c.r)) <= tolerance && std::abs(qGreen(p) - b(c.g)) <= tolerance &&
           std::abs(qBlue(p) - b(c.b)) <= tolerance;
}

// Counts over the full width of one row starting at `top`; the row must lie inside the image.
int pixels_of(const QImage& image, float top, ui::Color c) {
    int n = 0;
    for (int y = int(top); y < int(top + kLine); ++y)
        for (int x = 0; x < image.width(); ++x) n += near(image.pixel(x, y), c, 8) ? 1 : 0;
    return n;
}

TEST_F(LogView, ATrimmedWarningStopsColouringTheStackLineAfterIt) {
    const ui::Color amber = ui::Color::from_rgb8(0xFF, 0xD3, 0x5C), red = ui::Color::from_rgb8(0xFF, 0x70, 0x70);
    // Full blocks fill their cells with flat colour, giving plenty of pixels that match without
    // the blending at glyph edges.
    raw = "[main/WARN] ████\n\tat ████\nplain";
    build();
    // At scale 1 a pixel of the image is a unit of the layout, so text_top() and kLine can index
    // it.
    QImage image = ui.render(1, now).convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(pixels_of(image, text_top() + kTextTop - 1 + kLine, amber), 100);

    // The core's front trim: the same content, its first line deleted, and the new text's table.
    content->delete_first_lines(1);
    // Setting both strings makes build() keep the trimmed content and renew just the spans, now
    // computed without the warning.
    content_raw = raw = "\tat ████\nplain";
    build();
    image = ui.render(1, now).convertToFormat(QImage::Format_ARGB32);
    const float at_line = text_top() + kTextTop - 1;
    EXPECT_EQ(pixels_of(image, at_line, amber), 0);
    EXPECT_GT(pixels_of(image, at_line, red), 100);
}

// ---- the scroll rules ----

struct NavigationCase {
    std::string name;
    TextAction action;
    std::optional<ui::WidgetOperation> op;
};
void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }
class Navigation : public ::testing::TestWithParam<NavigationCase> {};

// A place as a share of the way from the newest line (0) to the oldest (1).
ui::WidgetOperation snap(float y) { return {ui::WidgetOperation::Kind::SnapTo, "log", {0, y}}; }
// A distance in pixels, positive toward older lines.
ui::WidgetOperation by(float y) { return {ui::WidgetOperation::Kind::ScrollBy, "log", {0, y}}; }

TEST_P(Navigation, MirrorsTheActionOnTheEndAnchoredArea) {
    const auto op = log_viewer::navigation("log", GetParam().action);
    // Stops here if just one side has an operation, so the reads below never touch an empty
    // optional.
    ASSERT_EQ(op.has_value(), GetParam().op.has_value());
    if (!op) return;
    EXPECT_EQ(op->kind, GetParam().op->kind);
    EXPECT_EQ(op->id, "log");
    EXPECT_FLOAT_EQ(op->amount.y, GetParam().op->amount.y);
    EXPECT_EQ(op->amount.x, 0);
}

// The area counts from its end, so the sign flips: 3 lines forward are -52.2 pixels, 25 lines back
// are +435. Actions with no operation leave the scroll place alone.
INSTANTIATE_TEST_SUITE_P(
    Rules, Navigation,
    ::testing::Values(NavigationCase{"scroll_forward", A{A::Scroll{3}}, by(-3 * kLine)},
                      NavigationCase{"scroll_back", A{A::Scroll{-25}}, by(25 * kLine)},
                      NavigationCase{"move_to_start", A{A::Move{M::DocumentStart}}, snap(1)},
                      NavigationCase{"select_to_start", A{A::Select{M::DocumentStart}}, snap(1)},
                      NavigationCase{"move_to_end", A{A::Move{M::DocumentEnd}}, snap(0)},
                      NavigationCase{"select_to_end", A{A::Select{M::DocumentEnd}}, snap(0)},
                      NavigationCase{"page_down_move", A{A::Move{M::PageDown}}, std::nullopt},
                      NavigationCase{"click", A{A::Click{{1, 1}}}, std::nullopt},
                      NavigationCase{"select_all", A{A::SelectAll{}}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Uses another id than the other tests, to show that the operation carries the id it was given.
TEST(LogViewBottom, SnapsToTheNewestLine) {
    const auto op = log_viewer::bottom("debug-log-scroll");
    EXPECT_EQ(op.kind, ui::WidgetOperation::Kind::SnapTo);
    EXPECT_EQ(op.id, "debug-log-scroll");
    EXPECT_EQ(op.amount, (ui::Vector{0, 0}));
}

}  // namespace
}  // namespace qm
