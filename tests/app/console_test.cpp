// The debug console and the crash report: which editor actions stop the console following its newest line,
// which are applied to the content and which scroll the view; how the cursor moves; the viewport's distance
// from the newest line; opening, following and copying; and the logs folder chosen on the real file system.
#include <gtest/gtest.h>

#include "app/harness.hpp"
#include "log_viewer/scroll_rules.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
namespace msg = app::msg;
using A = app::EditorAction;
using M = A::Motion;
using app::TextPosition;
using Kind = ui::WidgetOperation::Kind;

// Lines of 10, 5 and 5 bytes. The cursor starts inside "gamma", with a line above and below and
// text on both sides, so a motion in any direction has somewhere to go.
const std::string kText = "alpha beta\ngamma\ndelta";
constexpr TextPosition kStart{1, 2};

// The defaults describe an action that changes nothing: following stays on, the cursor stays at
// the start position, and there is neither a selection nor a scroll. A case therefore spells out
// just what differs, and the editing cases need no more than a name and an action.
struct ActionCase {
    std::string name;
    A action;
    bool stops_following = false;
    TextPosition cursor = kStart;  // afterwards
    std::optional<TextPosition> anchor;
    std::optional<ui::WidgetOperation> scroll;  // on the view's own scroll area ("" stands for its id)
};
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

// The offset is a fraction of the scrollable height counted from the newest line: 0 is the newest
// line and 1 the oldest, as the document end and document start cases show.
ui::WidgetOperation snap(float y) { return {Kind::SnapTo, "", {0, y}}; }
// The distance also counts from the newest line, so a positive value goes towards older lines.
ui::WidgetOperation scroll_by(float y) { return {Kind::ScrollBy, "", {0, y}}; }

// Turns the expected scroll of a case into the task for one area. The operation is taken by value
// so that its blank id can be filled in, which lets one case serve both the console and the crash
// report.
app::Task scroll_task(std::optional<ui::WidgetOperation> op, std::string_view id) {
    if (!op) return app::Task::none();
    op->id = std::string(id);
    return app::Task::widget(*op);
}

class LogViewActions : public ::testing::TestWithParam<ActionCase> {};

// Sends the same action first to the console and then to the crash report, and compares the
// returned task, the following flag, the text, the cursor and the anchor with the case.
TEST_P(LogViewActions, FollowMoveAndScrollAsTheActionSays) {
    const auto& c = GetParam();
    test::Harness h;
    auto& s = h.app();
    s.debug_log.content = app::EditorContent(kText);
    s.debug_log.content.set_cursor(kStart);
    // Copied before the action is sent, so the crash report starts from the same text and cursor
    // as the console did.
    s.crash_log = s.debug_log.content;

    auto task = h.send(msg::DebugLogAction{c.action});
    EXPECT_EQ(task, scroll_task(c.scroll, "debug-log-scroll"));
    // Nothing here switches following on beforehand: the cases that keep it rely on a new harness
    // starting with it on.
    EXPECT_EQ(s.debug_auto_scroll, !c.stops_following);
    EXPECT_EQ(s.debug_log.content.text(), kText);
    EXPECT_EQ(s.debug_log.content.cursor(), c.cursor);
    EXPECT_EQ(s.debug_log.content.anchor(), c.anchor);

    // The crash report does the same to its own content and area, and has no following to stop.
    s.debug_auto_scroll = true;
    // The flag was set again just above because the first half may have cleared it. It now has to
    // survive even the actions that stop the console.
    task = h.send(msg::CrashLogAction{c.action});
    EXPECT_EQ(task, scroll_task(c.scroll, "crash-log-scroll"));
    EXPECT_TRUE(s.debug_auto_scroll);
    EXPECT_EQ(s.crash_log.text(), kText);
    EXPECT_EQ(s.crash_log.cursor(), c.cursor);
    EXPECT_EQ(s.crash_log.anchor(), c.anchor);
}

A edit(A::Edit::Kind kind, std::string text = {}) { return A{A::Edit{kind, std::move(text)}}; }
// The page is a number of lines and matters to the page motions; the others leave it at 0.
A move(M m, std::size_t page = 0) { return A{A::Move{m, page}}; }
A select(M m) { return A{A::Select{m, 0}}; }
// Negative counts go back to older lines, positive ones forward to newer lines.
A scroll(std::int32_t lines) { return A{A::Scroll{lines}}; }

INSTANTIATE_TEST_SUITE_P(
    Console, LogViewActions,
    ::testing::Values(
        // Typing, pasting and deleting never reach the log.
        ActionCase{"insert", edit(A::Edit::Kind::Insert, "x")},
        ActionCase{"paste", edit(A::Edit::Kind::Paste, "pasted\ntext")},
        ActionCase{"enter", edit(A::Edit::Kind::Enter)},
        ActionCase{"backspace", edit(A::Edit::Kind::Backspace)},
        ActionCase{"delete", edit(A::Edit::Kind::Delete)},
        // Looking back stops following.
        ActionCase{"up", move(M::Up), true, {0, 2}},
        ActionCase{"page_up", move(M::PageUp, 5), true, {0, 2}},
        ActionCase{"document_start", move(M::DocumentStart), true, {0, 0}, std::nullopt, snap(1)},
        // Moving towards the newest line or along a line keeps it.
        ActionCase{"down", move(M::Down), false, {2, 2}},
        ActionCase{"page_down", move(M::PageDown, 5), false, {2, 2}},
        ActionCase{"document_end", move(M::DocumentEnd), false, {2, 5}, std::nullopt, snap(0)},
        ActionCase{"left", move(M::Left), false, {1, 1}},
        ActionCase{"right", move(M::Right), false, {1, 3}},
        ActionCase{"word_left", move(M::WordLeft), false, {1, 0}},
        ActionCase{"word_right", move(M::WordRight), false, {1, 5}},
        ActionCase{"line_start", move(M::LineStart), false, {1, 0}},
        ActionCase{"line_end", move(M::LineEnd), false, {1, 5}},
        // Every selection and the pointer stop it.
        ActionCase{"select_down", select(M::Down), true, {2, 2}, kStart},
        ActionCase{"select_to_start", select(M::DocumentStart), true, {0, 0}, kStart, snap(1)},
        ActionCase{"select_to_end", select(M::DocumentEnd), true, {2, 5}, kStart, snap(0)},
        ActionCase{"select_word", A{A::SelectWord{}}, true, {1, 5}, TextPosition{1, 0}},
        ActionCase{"select_line", A{A::SelectLine{}}, true, {1, 5}, TextPosition{1, 0}},
        ActionCase{"select_all", A{A::SelectAll{}}, true, {2, 5}, TextPosition{0, 0}},
        ActionCase{"click", A{A::Click{{0, 7}}}, true, {0, 7}},
        ActionCase{"drag", A{A::Drag{{2, 1}}}, true, {2, 1}, kStart},
        // A scroll only moves the view: towards older lines it stops following.
        ActionCase{"scroll_back", scroll(-3), true, kStart, std::nullopt, scroll_by(3 * 17.4f)},
        ActionCase{"scroll_forward", scroll(3), false, kStart, std::nullopt, scroll_by(-3 * 17.4f)},
        ActionCase{"scroll_none", scroll(0), false, kStart, std::nullopt, scroll_by(-0.0f)}),
    [](const auto& info) { return info.param.name; });

// ---- cursor motions on lines with multi-byte characters ----

struct MotionCase {
    std::string name;
    TextPosition from;
    A action;
    TextPosition to;
    // Empty when no selection may remain after the action.
    std::optional<TextPosition> anchor;       // afterwards
    // Comes last because few cases start with a selection; the others leave it out and begin with
    // a bare cursor.
    std::optional<TextPosition> from_anchor;  // a selection before
};
void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

// These cases work on the editor content alone, without a harness, so following and scrolling play
// no part.
class CursorMotions : public ::testing::TestWithParam<MotionCase> {};

// "é" and "ö" are two bytes each: "h|é|llo" has the byte columns 0, 1, 3, 4, 5, 6.
const std::string kWords = "héllo wörld_2 !!\n\nab";

// Columns count bytes, so a motion that stepped by one byte could stop inside a two-byte letter.
// The text is compared as well, since neither moving nor selecting may alter it.
TEST_P(CursorMotions, LandOnCharacterBoundaries) {
    const auto& c = GetParam();
    app::EditorContent content(kWords);
    content.set_cursor(c.from, c.from_anchor);
    content.apply(c.action);
    EXPECT_EQ(content.cursor(), c.to);
    EXPECT_EQ(content.anchor(), c.anchor);
    EXPECT_EQ(content.text(), kWords);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, CursorMotions,
    ::testing::Values(
        MotionCase{"left_over_a_two_byte_letter", {0, 3}, move(M::Left), {0, 1}},
        MotionCase{"right_over_a_two_byte_letter", {0, 1}, move(M::Right), {0, 3}},
        MotionCase{"left_at_a_line_start_goes_to_the_end_of_the_line_above", {2, 0}, move(M::Left), {1, 0}},
        MotionCase{"right_at_a_line_end_goes_to_the_next_line", {0, 18}, move(M::Right), {1, 0}},
        MotionCase{"left_at_the_start_stays", {0, 0}, move(M::Left), {0, 0}},
        MotionCase{"right_at_the_end_stays", {2, 2}, move(M::Right), {2, 2}},
        MotionCase{"up_from_the_first_line_goes_to_its_start", {0, 5}, move(M::Up), {0, 0}},
        MotionCase{"down_from_the_last_line_goes_to_its_end", {2, 0}, move(M::Down), {2, 2}},
        MotionCase{"up_onto_a_shorter_line_holds_the_column_there", {2, 2}, move(M::Up), {1, 0}},
        MotionCase{"page_up_into_a_letter_lands_on_its_first_byte", {2, 2}, move(M::PageUp, 2), {0, 1}},
        MotionCase{"page_down_stops_at_the_last_line", {0, 1}, move(M::PageDown, 10), {2, 1}},
        MotionCase{"word_right_inside_a_word_goes_to_its_end", {0, 1}, move(M::WordRight), {0, 6}},
        MotionCase{"word_right_skips_the_gap_then_the_word", {0, 6}, move(M::WordRight), {0, 15}},
        MotionCase{"word_right_takes_punctuation_as_a_gap", {0, 15}, move(M::WordRight), {0, 18}},
        MotionCase{"word_left_goes_to_the_word_start", {0, 15}, move(M::WordLeft), {0, 7}},
        MotionCase{"word_left_at_a_line_start_goes_up", {2, 0}, move(M::WordLeft), {1, 0}},
        MotionCase{"select_extends_from_the_cursor", {0, 0}, select(M::LineEnd), {0, 18}, TextPosition{0, 0}},
        MotionCase{"select_keeps_the_anchor_of_a_selection", {0, 5}, select(M::Right), {0, 6}, TextPosition{0, 1},
                   TextPosition{0, 1}},
        MotionCase{"select_word_under_the_cursor", {0, 9}, A{A::SelectWord{}}, {0, 15}, TextPosition{0, 7}},
        MotionCase{"select_word_outside_a_word_takes_one_character", {0, 16}, A{A::SelectWord{}}, {0, 17},
                   TextPosition{0, 16}},
        MotionCase{"click_inside_a_letter_lands_on_its_first_byte", {2, 0}, A{A::Click{{0, 2}}}, {0, 1}},
        MotionCase{"click_beyond_the_text_lands_at_the_end", {0, 0}, A{A::Click{{9, 9}}}, {2, 2}},
        MotionCase{"a_move_ends_the_selection", {0, 0}, move(M::DocumentEnd), {2, 2}, std::nullopt, TextPosition{0, 3}},
        MotionCase{"a_drag_extends_from_where_the_click_was", {0, 3}, A{A::Drag{{2, 1}}}, {2, 1}, TextPosition{0, 3}}),
    [](const auto& info) { return info.param.name; });

// ---- the viewport: how far from the newest line ----

struct ViewportCase {
    std::string name;
    // With the default height of 200 this leaves 800 to scroll, so an offset of 800 is the oldest
    // line.
    float content = 1000;
    float height = 200;  // the viewport's
    float offset = 0;  // from the newest line: the log's area is anchored at its end
    // Starts from following switched on, so false means that the report of the scroll turned it
    // off.
    bool follows = true;  // afterwards
};
void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.name; }

class ConsoleViewport : public ::testing::TestWithParam<ViewportCase> {};

// Builds the viewport report by hand from the case, sends it once with following on and once with
// it off, and checks the flag after each.
TEST_P(ConsoleViewport, StopsFollowingMoreThanAPixelFromTheNewestLine) {
    const auto& c = GetParam();
    test::Harness h;
    ui::Viewport v;
    v.bounds = {0, 0, 600, c.height};
    v.content = {600, c.content};
    v.offset = {0, c.offset};
    // Content shorter than the view would give a negative range, 150 - 200 = -50. It is held at 0,
    // and the next line then avoids dividing by it. Offsets outside the range are passed on as
    // they are: 950 of 800 gives 1.1875 and -150 gives -0.1875, so the handler has to cope with
    // both.
    const float scrollable = std::max(0.0f, c.content - c.height);
    v.relative = {0, scrollable > 0 ? c.offset / scrollable : 0};
    // A report of a scroll must not answer with another scroll.
    EXPECT_TRUE(h.send(msg::DebugLogScrolled{v}).is_none());
    EXPECT_EQ(h.app().debug_auto_scroll, c.follows);
    // Never turned back on here.
    h.app().debug_auto_scroll = false;
    (void)h.send(msg::DebugLogScrolled{v});
    // Holds even for the cases at the newest line: scrolling back down does not resume following.
    EXPECT_FALSE(h.app().debug_auto_scroll);
}

// The limit itself still follows: an offset of 1 keeps the flag and 1.1 clears it.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleViewport,
    ::testing::Values(ViewportCase{"at_the_newest_line"},
                      ViewportCase{.name = "within_a_pixel", .offset = 1},
                      ViewportCase{.name = "just_beyond_a_pixel", .offset = 1.1f, .follows = false},
                      ViewportCase{.name = "at_the_oldest_line", .offset = 800, .follows = false},
                      ViewportCase{.name = "past_the_oldest_line_counts_as_the_oldest", .offset = 950, .follows = false},
                      ViewportCase{.name = "past_the_end_counts_as_the_end", .offset = -150},
                      ViewportCase{.name = "content_shorter_than_the_view", .content = 150, .offset = 0}),
    [](const auto& info) { return info.param.name; });

// ---- opening, following, clearing ----

TEST(Console, OpeningRebuildsOnlyADirtyLogAndAlwaysShowsTheNewestLine) {
    test::Harness h;
    auto& s = h.app();
    const auto bottom = app::Task::widget({Kind::SnapTo, "debug-log-scroll", {0, 0}});
    // Appending marks the log dirty and leaves the editor content as it was until something
    // rebuilds it.
    s.debug_log.append("first\nsecond");
    EXPECT_EQ(h.send(msg::OpenDebugConsole{}), bottom);
    EXPECT_TRUE(s.debug_console_open);
    EXPECT_EQ(s.debug_log.content.text(), "first\nsecond");
    // Remembered to show below that a second opening, with no new lines, does not rebuild the
    // content, though it still snaps to the newest line.
    const auto revision = s.debug_log.revision;

    EXPECT_TRUE(h.send(msg::CloseDebugConsole{}).is_none());
    EXPECT_EQ(h.send(msg::OpenDebugConsole{}), bottom);
    EXPECT_EQ(s.debug_log.revision, revision) << "a clean log is not rebuilt";

    // The tick rebuilds only while the console is open.
    (void)h.send(msg::CloseDebugConsole{});
    // Arrives while the console is closed, so the tick that follows has to leave the log dirty.
    s.debug_log.append("third");
    EXPECT_TRUE(h.send(msg::DebugLogTimerTick{}).is_none());
    EXPECT_TRUE(s.debug_log.dirty);
    // Set directly, because sending the open message would rebuild the log itself and hide whether
    // the tick does.
    s.debug_console_open = true;
    (void)h.send(msg::DebugLogTimerTick{});
    EXPECT_EQ(s.debug_log.content.text(), "first\nsecond\nthird");

    // Clearing has to empty both the stored lines and the content built from them, or the old text
    // would stay on view.
    EXPECT_TRUE(h.send(msg::ClearDebugLog{}).is_none());
    EXPECT_TRUE(s.debug_log.lines.empty());
    EXPECT_EQ(s.debug_log.content.text(), "");
}

// The first toggle switches following off, as a new harness has it on; the second switches it on
// again, and that one has to catch up with the line appended before both.
TEST(Console, FollowingSwitchedOnRebuildsAndSnapsSwitchedOffDoesNothing) {
    test::Harness h;
    auto& s = h.app();
    const auto bottom = app::Task::widget({Kind::SnapTo, "debug-log-scroll", {0, 0}});
    s.debug_log.append("line");
    EXPECT_TRUE(h.send(msg::ToggleDebugLogAutoScroll{}).is_none());
    EXPECT_FALSE(s.debug_auto_scroll);
    EXPECT_TRUE(s.debug_log.dirty) << "switching off rebuilds nothing";
    EXPECT_EQ(h.send(msg::ToggleDebugLogAutoScroll{}), bottom);
    EXPECT_TRUE(s.debug_auto_scroll);
    EXPECT_FALSE(s.debug_log.dirty);

    // Prepares the other way back to the newest line: the button's message has to turn following
    // on, rebuild the dirty log and snap, all in one step.
    s.debug_auto_scroll = false;
    s.debug_log.append("more");
    EXPECT_EQ(h.send(msg::ScrollDebugLogToBottom{}), bottom);
    EXPECT_TRUE(s.debug_auto_scroll);
    EXPECT_EQ(s.debug_log.content.text(), "line\nmore");
    EXPECT_EQ(h.send(msg::ScrollCrashLogToBottom{}), app::Task::widget({Kind::SnapTo, "crash-log-scroll", {0, 0}}));
}

// ---- copying and the crash report ----

TEST(Console, CopiesJoinTheLinesAndReportSuccessFirst) {
    test::Harness h;
    auto& s = h.app();
    s.debug_log.append("one");
    s.debug_log.append("two");
    // Nothing has opened the console or sent a tick since the lines were appended, yet the copy
    // has to hold both of them.
    EXPECT_EQ(h.send(msg::CopyDebugLog{}), app::Task::write_clipboard("one\ntwo"));
    // The toast is there as soon as the message is handled, while the clipboard task has just been
    // returned and not yet run.
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].text, "Логи скопированы в буфер обмена");
    EXPECT_EQ(s.toasts[0].kind, app::ToastKind::Success);

    // Emptied so that the checks below count just the toasts of the crash report.
    s.toasts.clear();
    EXPECT_TRUE(h.send(msg::CopyCrashReport{}).is_none()) << "no report: nothing to copy";
    EXPECT_TRUE(s.toasts.empty());

    // The empty middle line has to survive the copy, which gives two line breaks in a row.
    s.crash_report = app::CrashReportInfo{"Alpha", {"a", "", "c"}, 3};
    EXPECT_EQ(h.send(msg::CopyCrashReport{}), app::Task::write_clipboard("a\n\nc"));
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].text, "Отчёт скопирован в буфер обмена");
    EXPECT_EQ(s.toasts[0].kind, app::ToastKind::Success);
}

TEST(Console, ClosingTheCrashReportDropsItsContentAndSpans) {
    test::Harness h;
    auto& s = h.app();
    s.crash_report = app::CrashReportInfo{"Alpha", {"boom"}, 3};
    s.crash_log = app::EditorContent("boom");
    // Filled from real presented text, so that closing has something to replace.
    s.crash_log_spans = h.presenter.present("boom").spans;
    EXPECT_TRUE(h.send(msg::CloseCrashReport{}).is_none());
    EXPECT_FALSE(s.crash_report);
    EXPECT_EQ(s.crash_log, app::EditorContent());
    // After closing, the spans are still present but empty, not null. The check stops the test
    // before the next line would dereference a null pointer.
    ASSERT_TRUE(s.crash_log_spans);
    EXPECT_TRUE(s.crash_log_spans->empty());
}

// ---- the logs folder on the disk ----

struct LogsCase {
    std::string name;
    std::vector<std::string> servers;  // slugs of the rows
    // An index into the rows. A value of 1 with a single row points past the end, which stands for
    // no selection.
    std::size_t selected = 0;
    // Created before the message is sent; whatever is left out does not exist at that moment.
    std::vector<std::string> existing;  // below the temporary folder ("data" is the data folder, "game" the game's)
    // Relative to the temporary folder, like the existing ones.
    std::string opened;
};
void PrintTo(const LogsCase& c, std::ostream* os) { *os << c.name; }

class LogsFolder : public ::testing::TestWithParam<LogsCase> {};

// Lays out the folders of the case on the real disk, asks for the logs once, and expects exactly
// one folder to be opened.
TEST_P(LogsFolder, OpensTheFirstThatExistsAndCreatesIt) {
    const auto& c = GetParam();
    // Declared before the harness so that it is destroyed after it, and the folders last as long
    // as anything that uses them.
    test::TempDir root;
    test::Harness h;
    h.system.data = root / "data";
    h.shell.on_disk = true;
    auto& s = h.app();
    // Two levels deep on purpose for the cases with a climbing slug: the folder they would reach,
    // "game/escaped", is outside the game folder but still inside the temporary one.
    s.config.game_directory = root / "game" / "inner";
    for (const auto& slug : c.servers) {
        app::ServerDisplay row;
        row.slug = slug;
        s.servers.push_back(row);
    }
    s.selected_server = c.selected;
    for (const auto& folder : c.existing) fs::create_directories(root / folder);

    EXPECT_TRUE(h.send_settled(msg::OpenLogsDirectory{}).is_none());
    ASSERT_EQ(h.shell.opened_folders.size(), 1u);
    EXPECT_EQ(h.shell.opened_folders[0], root / c.opened);
    // Matters most for the case where nothing exists beforehand: the game folder has to be made
    // before it can be opened.
    EXPECT_TRUE(fs::is_directory(root / c.opened)) << "the chosen folder is created first";
}

// The first four cases take away one candidate at a time, which fixes the order: the launcher's
// logs, the build's logs, the build's folder, the game folder. In the last two,
// "game/inner/clients" joined with "../../escaped" or "alpha/../../../escaped" resolves to
// "game/escaped". That folder exists there, so a slug used unchecked would open it and fail the
// case.
INSTANTIATE_TEST_SUITE_P(
    Console, LogsFolder,
    ::testing::Values(
        LogsCase{.name = "the_launchers_own_logs_first", .servers = {"alpha"},
                 .existing = {"data/logs", "game/inner/clients/alpha/logs"}, .opened = "data/logs"},
        LogsCase{.name = "then_the_builds_logs", .servers = {"alpha"},
                 .existing = {"game/inner/clients/alpha/logs"}, .opened = "game/inner/clients/alpha/logs"},
        LogsCase{.name = "then_the_build_folder", .servers = {"alpha"}, .existing = {"game/inner/clients/alpha"},
                 .opened = "game/inner/clients/alpha"},
        LogsCase{.name = "else_the_game_folder_created", .servers = {"alpha"}, .opened = "game/inner"},
        LogsCase{.name = "no_selected_row_is_default", .servers = {"alpha"}, .selected = 1,
                 .existing = {"game/inner/clients/default/logs"}, .opened = "game/inner/clients/default/logs"},
        LogsCase{.name = "no_rows_is_default", .existing = {"game/inner/clients/default"},
                 .opened = "game/inner/clients/default"},
        // A slug from the back end that names a folder outside "clients" (here "game/escaped") is no folder
        // name: the selection counts as none.
        LogsCase{.name = "a_slug_climbing_out_is_default", .servers = {"../../escaped"},
                 .existing = {"game/escaped/logs", "game/inner/clients/default/logs"},
                 .opened = "game/inner/clients/default/logs"},
        LogsCase{.name = "a_slug_with_a_separator_is_default", .servers = {"alpha/../../../escaped"},
                 .existing = {"game/escaped", "game/inner/clients/default"}, .opened = "game/inner/clients/default"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
