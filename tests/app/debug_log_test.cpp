// The debug console's buffer: the ring of 2,000 lines, the pending trim, the incremental rebuild of the editor
// content with the cursor kept in place, the clear, texts holding line feeds, and a random run of all of it
// checked against what the content must show.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"

namespace qm {
namespace {

using app::Launcher;
using app::TextPosition;

// A presentation that works line by line and changes the text: "§" and the character after it go, and a
// line that held one gets one span. So the content can only match when it was built from presented lines.
class CodeStripper final : public app::Presenter {
public:
    // Works on bytes: "§" takes two in UTF-8, so skipping i + 2 plus the loop's own step drops the
    // sign and the byte after it. "§cab" comes out as "ab" with one span from 0 to 2. A sign at
    // the very end of the text or right before a line feed has no code to take, so it stays as
    // text.
    app::Presentation present(std::string_view text) const override {
        std::string out;
        std::vector<app::LineSpans> spans(1);
        bool styled = false;
        // An offset into out, not into text, so that the span's length counts what is left after
        // the codes are gone.
        std::size_t line_start = 0;
        auto end_line = [&] {
            if (styled) spans.back().push_back({0, out.size() - line_start, {std::nullopt, true, false}});
            styled = false;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "§") == 0 && i + 2 < text.size() && text[i + 2] != '\n') {
                styled = true;
                i += 2;
                continue;
            }
            if (text[i] == '\n') {
                end_line();
                // The table opens with one entry and gains one per line feed, so an empty text
                // still has one entry, and a line without codes has an empty one.
                spans.emplace_back();
                out += '\n';
                line_start = out.size();
                continue;
            }
            out += text[i];
        }
        // The last line has no line feed to close it, so its span is added here.
        end_line();
        return {std::move(out), std::make_shared<const std::vector<app::LineSpans>>(std::move(spans))};
    }
};

// How a buffer presents its lines: unchanged, through the test's stripper, or with the game's codes.
enum class Presenting { Plain, Stripper, GameCodes };

// Members are initialised in the order they are declared, and s is made by boot(), which uses the
// three members above it. Moving s up would have boot() use objects that are not yet constructed.
struct Buffer {
    app::fake::Ports fakes;
    CodeStripper stripper;
    app::MinecraftPresenter game_codes;
    Launcher s;

    explicit Buffer(Presenting how = Presenting::Plain) : s(boot(how)) {}

    // Takes the fake ports as they are and swaps only the presenter, the last in the list. The
    // second half of what Launcher::boot returns, the startup task, is dropped, so no startup
    // effects run in these tests.
    Launcher boot(Presenting how) {
        auto p = fakes.ports();
        const app::Presenter* presenter = &fakes.presenter;
        if (how == Presenting::Stripper) presenter = &stripper;
        if (how == Presenting::GameCodes) presenter = &game_codes;
        app::ports::Ports ports{p.clock, p.settings, p.sessions, p.server_settings, p.tray, p.shell, p.game,
                                p.system, p.recent_servers, p.pictures, *presenter};
        return Launcher::boot(ports).first;
    }
    void append_numbered(int from, int to) {
        for (int i = from; i < to; ++i) s.debug_log.append(fmt::format("line {}", i));
    }
};

// The raw lines with a line feed between them and none after the last, the form the content's text
// is compared with.
std::string joined(const Launcher& s) {
    std::string text;
    for (std::size_t i = 0; i < s.debug_log.lines.size(); ++i) {
        if (i) text += '\n';
        text += s.debug_log.lines[i];
    }
    return text;
}

TEST(DebugLog, AppendsBeyondTheRingWithoutARebuildTrimNothingPending) {
    Buffer b;
    b.append_numbered(0, 2001);
    EXPECT_EQ(b.s.debug_log.lines.size(), 2000u);
    EXPECT_EQ(b.s.debug_log.lines.front(), "line 1");
    EXPECT_EQ(b.s.debug_log.pending_trim, "");
    EXPECT_TRUE(b.s.debug_log.dirty);
    b.s.rebuild_debug_log_content();
    EXPECT_TRUE(b.s.debug_log.recreated);
    EXPECT_EQ(b.s.debug_log.content.line_count(), 2000u);
    EXPECT_EQ(b.s.debug_log.content.line(0), "line 1");
}

TEST(DebugLog, LinesDroppedFromAShownContentAreDeletedByTheNextRebuild) {
    Buffer b;
    b.append_numbered(0, 2000);
    b.s.rebuild_debug_log_content();
    const auto revision = b.s.debug_log.revision;
    b.append_numbered(2000, 2005);
    EXPECT_EQ(b.s.debug_log.pending_trim, "line 0\nline 1\nline 2\nline 3\nline 4\n");
    // Counts the lines at the front of the ring that the content already shows: 2,000 were shown,
    // five of them dropped, so 1,995 remain and the five new ones wait for the rebuild.
    EXPECT_EQ(b.s.debug_log.synced_lines, 1995u);

    b.s.rebuild_debug_log_content();
    EXPECT_FALSE(b.s.debug_log.recreated);
    EXPECT_EQ(b.s.debug_log.synced_lines, 2000u);
    EXPECT_EQ(b.s.debug_log.last_trim, "line 0\nline 1\nline 2\nline 3\nline 4\n");
    EXPECT_EQ(b.s.debug_log.pending_trim, "");
    // The deletion at the top and the paste at the end count as one revision together.
    EXPECT_EQ(b.s.debug_log.revision, revision + 1);
    EXPECT_EQ(b.s.debug_log.content.text(), joined(b.s));
    EXPECT_EQ(b.s.debug_log.content.line(0), "line 5");
    EXPECT_EQ(b.s.debug_log.content.line(1999), "line 2004");
    // With auto-scroll on, the cursor stays where the paste left it.
    EXPECT_EQ(b.s.debug_log.content.cursor(), b.s.debug_log.content.end());
}

TEST(DebugLog, ARebuildWithoutAChangeDoesNothing) {
    Buffer b;
    b.append_numbered(0, 3);
    b.s.rebuild_debug_log_content();
    const auto revision = b.s.debug_log.revision;
    // Set away from the end on purpose: with auto-scroll on, a rebuild that did any work would
    // leave the cursor at the end.
    b.s.debug_log.content.set_cursor({1, 2});
    b.s.rebuild_debug_log_content();
    EXPECT_EQ(b.s.debug_log.revision, revision);
    EXPECT_EQ(b.s.debug_log.content.cursor(), (TextPosition{1, 2}));
}

// Positions are line and column, and an empty anchor means no selection. The ring is full when the
// cursor is set, so trimmed is both the number of lines appended and the number dropped from the
// top.
struct CursorCase {
    std::string name;
    int trimmed;
    TextPosition cursor;
    std::optional<TextPosition> anchor;
    TextPosition cursor_after;
    std::optional<TextPosition> anchor_after;
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// raw bytes.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class DebugLogCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(DebugLogCursor, StaysOnItsLineWhenAutoScrollIsOff) {
    const auto& c = GetParam();
    Buffer b;
    b.s.debug_auto_scroll = false;
    b.append_numbered(0, 2000);
    b.s.rebuild_debug_log_content();
    b.s.debug_log.content.set_cursor(c.cursor, c.anchor);
    b.append_numbered(2000, 2000 + c.trimmed);
    b.s.rebuild_debug_log_content();
    EXPECT_EQ(b.s.debug_log.content.cursor(), c.cursor_after);
    EXPECT_EQ(b.s.debug_log.content.anchor(), c.anchor_after);
}

// Cursor and anchor move separately: each goes up by the trimmed count and keeps its column, or
// falls to {0, 0} if its own line was deleted. With four lines trimmed, a cursor at {5, 1} goes to
// {1, 1}, while its anchor at {3, 2} goes to {0, 0}, so the selection keeps the part that is left.
INSTANTIATE_TEST_SUITE_P(
    Rebuild, DebugLogCursor,
    ::testing::Values(CursorCase{"line_deleted", 10, {3, 4}, std::nullopt, {0, 0}, std::nullopt},
                      CursorCase{"line_moves_up", 2, {3, 4}, std::nullopt, {1, 4}, std::nullopt},
                      CursorCase{"first_kept_line", 3, {3, 4}, std::nullopt, {0, 4}, std::nullopt},
                      CursorCase{"nothing_trimmed", 0, {3, 4}, std::nullopt, {3, 4}, std::nullopt},
                      CursorCase{"selection_moves_up", 2, {5, 1}, TextPosition{3, 2}, {3, 1}, TextPosition{1, 2}},
                      CursorCase{"selection_start_deleted", 4, {5, 1}, TextPosition{3, 2}, {1, 1}, TextPosition{0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(DebugLog, AClearStartsANewContentFromScratch) {
    Buffer b;
    b.append_numbered(0, 10);
    b.s.rebuild_debug_log_content();
    // This second rebuild happens in place and turns recreated off, so that finding it on after
    // the clear can only come from the clear.
    b.append_numbered(10, 12);
    b.s.rebuild_debug_log_content();
    EXPECT_FALSE(b.s.debug_log.recreated);
    const auto revision = b.s.debug_log.revision;

    // The clear replaces the content itself and leaves the log not dirty, so no rebuild is needed
    // to show the empty log. With synced_lines back at 0, the next rebuild starts a new content
    // instead of pasting into the old one.
    b.s.debug_log.clear();
    EXPECT_TRUE(b.s.debug_log.lines.empty());
    EXPECT_TRUE(b.s.debug_log.recreated);
    EXPECT_FALSE(b.s.debug_log.dirty);
    EXPECT_EQ(b.s.debug_log.revision, revision + 1);
    EXPECT_EQ(b.s.debug_log.content.text(), "");
    EXPECT_TRUE(b.s.debug_log.spans->empty());
    EXPECT_EQ(b.s.debug_log.synced_lines, 0u);

    b.append_numbered(100, 102);
    b.s.rebuild_debug_log_content();
    EXPECT_TRUE(b.s.debug_log.recreated);
    EXPECT_EQ(b.s.debug_log.content.text(), "line 100\nline 101");
}

TEST(DebugLog, ATextWithLineFeedsIsTheLinesItHolds) {
    Buffer b;
    b.s.debug_log.append("first");
    b.s.rebuild_debug_log_content();
    // A carriage return goes only when a line feed follows it; the one at the very end stays part
    // of "three\r".
    b.s.debug_log.append("[QuillMarsh ОШИБКА] Сбой: one\r\ntwo\nthree\r");
    EXPECT_EQ(b.s.debug_log.lines,
              (std::deque<std::string>{"first", "[QuillMarsh ОШИБКА] Сбой: one", "two", "three\r"}));
    b.s.rebuild_debug_log_content();
    EXPECT_EQ(b.s.debug_log.content.line_count(), 4u);
    EXPECT_EQ(b.s.debug_log.spans->size(), 4u);
    EXPECT_EQ(b.s.debug_log.synced_lines, 4u);
}

TEST(DebugLog, LinesOfOneTextAreTrimmedOneByOne) {
    Buffer b;
    b.append_numbered(0, 1999);
    b.s.rebuild_debug_log_content();
    // 1,999 lines and three more make 2,002, so exactly two drop out, though all three came in one
    // append.
    b.s.debug_log.append("a\nb\nc");
    EXPECT_EQ(b.s.debug_log.lines.size(), 2000u);
    EXPECT_EQ(b.s.debug_log.pending_trim, "line 0\nline 1\n");
    b.s.rebuild_debug_log_content();
    EXPECT_EQ(b.s.debug_log.content.text(), joined(b.s));
    EXPECT_EQ(b.s.debug_log.content.line(0), "line 2");
}

// The game's codes through a rebuild in place: the trimmed lines' entries go, the new lines are presented on
// their own, and the content and table are what presenting the whole log gives.
TEST(DebugLog, TheGameCodesComeOutTheSameFromARebuildInPlace) {
    Buffer b(Presenting::GameCodes);
    for (int i = 0; i < 2000; ++i)
        b.s.debug_log.append(fmt::format(fmt::runtime(i % 3 ? "§{}line {}" : "&x&1&2&3&4&5&{}line {}"), i % 10, i));
    b.s.rebuild_debug_log_content();
    b.s.debug_log.append("[main/INFO] §lloud§r http://q?a=1&b=2 then &cred");
    b.s.debug_log.append("Price 5§\n§§aX");
    b.s.rebuild_debug_log_content();
    ASSERT_FALSE(b.s.debug_log.recreated);

    const auto whole = debug_console::minecraft_presentation(joined(b.s));
    EXPECT_EQ(b.s.debug_log.content.text(), whole.text);
    EXPECT_EQ(*b.s.debug_log.spans, *whole.spans);
    EXPECT_EQ(b.s.debug_log.content.line(0), "line 3");
    EXPECT_EQ(b.s.debug_log.content.line(1997), "[main/INFO] loud http://q?a=1&b=2 then red");
    EXPECT_EQ(b.s.debug_log.content.line(1999), "§X");
    const app::MinecraftStyle red{ui::Color::from_rgb8(0xFF, 0x55, 0x55)};
    EXPECT_EQ((*b.s.debug_log.spans)[1997].back(), (app::StyledSpan{39, 42, red}));
}

// Random appends (some holding line feeds), rebuilds, clears, cursor moves and auto-scroll switches. After
// every rebuild the content is the presentation of all lines joined, the span table has one entry per line,
// and a cursor left alone (auto-scroll off) still stands on the line it stood on.
TEST(DebugLog, RandomRunsKeepTheContentTheSpansAndTheCursorInStep) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        Buffer b(Presenting::Stripper);
        auto& s = b.s;
        std::mt19937 rng(seed);
        // Gives 0 to n - 1; n must be above zero, as it is the divisor.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const CodeStripper& stripper = b.stripper;
        int counter = 0;
        for (int step = 0; step < 1500; ++step) {
            int op = pick(100);
            if (op < 80) {
                // The rare bursts of up to 500 lines let the ring overflow between clears, which
                // the small ones would seldom do.
                int burst = 1 + pick(op < 5 ? 500 : 8);
                for (int i = 0; i < burst; ++i) {
                    std::string line = fmt::format("{}{} {}", pick(4) == 0 ? "§c" : "", "строка", counter++);
                    if (pick(25) == 0) line += pick(2) ? "\r\nпродолжение" : "\n";
                    s.debug_log.append(line);
                }
            } else if (op < 92) {
                std::optional<std::string> line_under_cursor;
                const TextPosition cursor = s.debug_log.content.cursor();
                // Read before the rebuild, which empties the pending trim. Each dropped line ends
                // in one line feed there, so counting them gives the number of lines the content
                // will lose at the top.
                const auto trimmed = static_cast<std::size_t>(
                    std::count(s.debug_log.pending_trim.begin(), s.debug_log.pending_trim.end(), '\n'));
                const bool in_place = s.debug_log.synced_lines > 0;
                // The line can be followed only if the rebuild neither moves the cursor to the
                // end, nor starts a new content, nor deletes that line. Its text is copied because
                // the rebuild changes the content.
                if (!s.debug_auto_scroll && in_place && cursor.line >= trimmed)
                    line_under_cursor = std::string(s.debug_log.content.line(cursor.line));
                const bool dirty = s.debug_log.dirty;
                s.rebuild_debug_log_content();
                // This also passes over a log just cleared, for which the checks below would not
                // hold: its span table is empty, while the stripper gives one entry for an empty
                // text.
                if (!dirty) continue;  // nothing was rebuilt
                ASSERT_EQ(s.debug_log.content.text(), stripper.present(joined(s)).text);
                ASSERT_EQ(s.debug_log.spans->size(), s.debug_log.lines.size());
                ASSERT_EQ(s.debug_log.content.line_count(), s.debug_log.lines.size());
                ASSERT_EQ(*s.debug_log.spans, *stripper.present(joined(s)).spans);
                ASSERT_EQ(s.debug_log.synced_lines, s.debug_log.lines.size());
                if (line_under_cursor) {
                    ASSERT_EQ(s.debug_log.content.cursor().line, cursor.line - trimmed);
                    ASSERT_EQ(s.debug_log.content.line(cursor.line - trimmed), *line_under_cursor);
                }
            } else if (op < 94) {
                s.debug_log.clear();
            } else if (op < 98) {
                auto lines = s.debug_log.content.line_count();
                TextPosition at{static_cast<std::size_t>(pick(static_cast<int>(lines))),
                                static_cast<std::size_t>(pick(6))};
                if (pick(2)) s.debug_log.content.set_cursor(at, TextPosition{0, 0});
                else s.debug_log.content.set_cursor(at);
            } else {
                s.debug_auto_scroll = !s.debug_auto_scroll;
            }
            // The shown lines are a part of the ring, so trimming has to lower synced_lines along
            // with the ring.
            ASSERT_LE(s.debug_log.synced_lines, s.debug_log.lines.size());
            ASSERT_LE(s.debug_log.lines.size(), app::kDebugLogCapacity);
        }
    }
}

}  // namespace
}  // namespace qm
