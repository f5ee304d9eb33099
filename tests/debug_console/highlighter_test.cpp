// The log views' colouring: the tone of each line from its tags and its stack-trace shape, the pieces under
// the formatting codes, the formats the view draws with, and what the highlighter keeps when the text changes.
#include <gtest/gtest.h>

#include <functional>

#include "common/text.hpp"
#include "debug_console/highlighter.hpp"
#include "describe.hpp"

namespace qm::debug_console {
namespace {

using test::describe;

// Highlights every line of a raw log text as a view shows it: presented, then line by line.
std::vector<std::string> highlight_all(LogHighlighter& h, const std::string& stripped) {
    std::vector<std::string> out;
    // The lines must go in from top to bottom, each once: the highlighter counts its own position,
    // and the tone of a stack line depends on the line before it.
    for (auto line : text::split(stripped, '\n')) out.push_back(describe(h.highlight_line(line)));
    return out;
}

struct ToneCase {
    std::string name;
    std::vector<std::string> lines;     // raw game output, one line each
    std::vector<std::string> expected;  // each line's pieces, as `describe` writes them
};
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class Highlight : public ::testing::TestWithParam<ToneCase> {};

TEST_P(Highlight, TonesAndPieces) {
    const auto& c = GetParam();
    std::string raw;
    for (const auto& l : c.lines) raw += (raw.empty() ? "" : "\n") + l;
    // The presentation takes the formatting codes out of the text and returns them as spans.
    // Offsets in the expected pieces therefore count bytes of the stripped line: "[main/INFO]
    // §cred" becomes 15 bytes long, with the red piece at 12..15.
    auto p = minecraft_presentation(raw);
    LogHighlighter h(p.spans);
    EXPECT_EQ(highlight_all(h, p.text), c.expected);
    // Every call moves the position on by one line, also for an empty line.
    EXPECT_EQ(h.current_line(), c.lines.size());
}

// A tag's level is its last piece, after a slash or a blank, so "[main/INFO ]" ends in an empty
// piece and matches nothing. An INFO line is cut after the closing bracket: "[12:00:00] [Render
// thread/INFO]" takes 10 + 1 + 20 = 31 bytes, dimmed as debug, and the message follows as info.
// Cyrillic letters count two bytes each, which is why the launcher's line of 47 characters ends at
// 68. Where a formatting span crosses the cut, both parts keep its style.
INSTANTIATE_TEST_SUITE_P(
    Log, Highlight,
    ::testing::Values(
        // Tags.
        ToneCase{"an INFO line dims its time stamp and tags", {"[12:00:00] [Render thread/INFO]: Loading"},
                 {"0..31 debug, 31..40 info"}},
        ToneCase{"an INFO tag that ends the line leaves an empty message piece", {"[main/INFO]"},
                 {"0..11 debug, 11..11 info"}},
        ToneCase{"ERROR", {"[main/ERROR]: boom"}, {"0..18 error"}},
        ToneCase{"FATAL after a blank in the tag", {"[12:00 FATAL] x"}, {"0..15 error"}},
        ToneCase{"SEVERE", {"[SEVERE] x"}, {"0..10 error"}},
        ToneCase{"WARN", {"[Worker-1/WARN] careful"}, {"0..23 warn"}},
        ToneCase{"WARNING", {"[main/WARNING] x"}, {"0..16 warn"}},
        ToneCase{"DEBUG is dim in full", {"[12:00:00 DEBUG] x"}, {"0..18 debug"}},
        ToneCase{"TRACE", {"[TRACE] x"}, {"0..9 debug"}},
        ToneCase{"the launcher's own tag", {"[QuillMarsh] Игровой процесс запущен (PID: 123)"}, {"0..68 launcher"}},
        ToneCase{"the launcher's failure tag", {"[QuillMarsh ОШИБКА] Сбой"}, {"0..34 error"}},
        ToneCase{"a level tag after the launcher's wins", {"[QuillMarsh] [main/INFO] x"}, {"0..24 debug, 24..26 info"}},
        ToneCase{"levels match with case only", {"[info] x"}, {"0..8 info"}},
        ToneCase{"a trailing blank leaves an empty last piece", {"[main/INFO ] x"}, {"0..14 info"}},
        ToneCase{"a tag that matches nothing is skipped", {"[12:00:01] [main/WARN]: x"}, {"0..25 warn"}},
        ToneCase{"tags start after Unicode white space; the prefix is in bytes",
                 {"\u3000[main/INFO] x"}, {"0..14 debug, 14..16 info"}},
        ToneCase{"text before the first tag hides the tags", {"x [main/ERROR]"}, {"0..14 info"}},
        ToneCase{"an unclosed bracket goes to the stack rules", {"[main/WARN x", "[Error"}, {"0..12 info", "0..6 error"}},

        // Stack traces.
        ToneCase{"a stack line after a warning is amber, and so is the next one",
                 {"[main/WARN] careful", "\tat net.minecraft.Foo.bar(Foo.java:10)", "\tat a.B.c(B.java:1)"},
                 {"0..19 warn", "0..38 warn", "0..19 warn"}},
        ToneCase{"a stack line after anything else is red, and so is the next one",
                 {"[main/INFO] x", "\tat net.minecraft.Foo.bar(Foo.java:10)", "\tat a.B.c(B.java:1)"},
                 {"0..11 debug, 11..13 info", "0..38 error", "0..19 error"}},
        ToneCase{"a stack line on the first line is red", {"at a.B.c(B.java:1)"}, {"0..18 error"}},
        ToneCase{"an ordinary line ends the warning's stack",
                 {"[main/WARN] x", "plain", "\tat a.B.c(B.java:1)"}, {"0..13 warn", "0..5 info", "0..19 error"}},
        ToneCase{"the shapes of a trace",
                 {"Caused by: java.io.IOException: x", "\t... 12 more", "java.lang.NullPointerException",
                  "Suppressed: x", "Exception in thread \"main\" java.lang.Error", "Exception in x",
                  "OutOfMemoryError", "java.lang.IllegalStateException: x"},
                 {"0..33 error", "0..12 error", "0..30 error", "0..13 error", "0..42 error", "0..14 error",
                  "0..16 error", "0..34 error"}},
        ToneCase{"lines that only look like traces", {"Error", "Errors found", "at", "... 12 more\r", "MyErrorX: y"},
                 {"0..5 error", "0..12 info", "0..2 info", "0..12 info", "0..11 info"}},
        ToneCase{"a launcher line that is no stack line stays blue", {"[QuillMarsh] at work"}, {"0..20 launcher"}},

        // Pieces under the formatting codes.
        ToneCase{"a span across the dimmed prefix splits in two", {"[a/IN§cFO]xy"},
                 {"0..5 debug, 5..8 debug #FF5555, 8..10 info #FF5555"}},
        ToneCase{"a colour on an INFO line's message", {"[main/INFO] §cred"},
                 {"0..11 debug, 11..12 info, 12..15 info #FF5555"}},
        ToneCase{"bold and italic over a warning", {"[main/WARN] §lloud§oer"},
                 {"0..12 warn, 12..16 warn bold, 16..18 warn bold italic"}},
        ToneCase{"a guarded link keeps one default piece", {"http://x?a&b"}, {"0..12 info"}},
        ToneCase{"an empty line is one empty piece", {""}, {"0..0 info"}}));

TEST(Highlight, ANullTableHasNoSpans) {
    // Without a table the tags still decide the tone, and the line comes out as one piece without
    // a style.
    LogHighlighter h(nullptr);
    EXPECT_EQ(describe(h.highlight_line("[main/ERROR] x")), "0..14 error");
}

// What the view draws: a piece's own colour, else its tone's; a monospace font only for bold or italic.
TEST(Format, ColoursAndFonts) {
    const MinecraftStyle plain;
    // The same colour that the code §c gives in the tables above.
    const MinecraftStyle red{ui::Color::from_rgb8(0xFF, 0x55, 0x55)};
    // An empty font means that the format asks for no font of its own.
    EXPECT_EQ(format(plain, LogTone::Info), (Format{ui::Color::from_rgb8(220, 230, 238), std::nullopt}));
    EXPECT_EQ(format(plain, LogTone::Debug), (Format{ui::Color::from_rgb8(135, 156, 172), std::nullopt}));
    EXPECT_EQ(format(plain, LogTone::Launcher), (Format{ui::Color::from_rgb8(72, 195, 240), std::nullopt}));
    EXPECT_EQ(format(plain, LogTone::Warn), (Format{ui::Color::from_rgb8(255, 211, 92), std::nullopt}));
    EXPECT_EQ(format(plain, LogTone::Error), (Format{ui::Color::from_rgb8(255, 112, 112), std::nullopt}));
    // The Warn tone has a colour too, so this shows that the piece's own colour takes precedence.
    EXPECT_EQ(format(red, LogTone::Warn).color, *red.color);

    const auto mono = [](ui::Weight w, ui::FontStyle s) { return ui::Font{ui::MONOSPACE_FAMILY, w, s}; };
    EXPECT_EQ(format({red.color, true, false}, LogTone::Info).font, mono(ui::Weight::Bold, ui::FontStyle::Normal));
    // The empty braces leave the colour unset. The flags after it are bold, then italic.
    EXPECT_EQ(format({{}, false, true}, LogTone::Info).font, mono(ui::Weight::Normal, ui::FontStyle::Italic));
    EXPECT_EQ(format({{}, true, true}, LogTone::Error),
              (Format{ui::Color::from_rgb8(255, 112, 112), mono(ui::Weight::Bold, ui::FontStyle::Italic)}));
}

TEST(Format, EditorLooksTheSameInEveryState) {
    // The value colour is the Info tone, 0xDC 0xE6 0xEE being 220, 230, 238, and the placeholder
    // is the Debug tone, 135, 156, 172. Changing one of these tones means looking at both tests.
    const EditorStyle expected{
        .background = ui::Color::from_rgb8(0x04, 0x0D, 0x14),
        .border = {ui::Color::transparent(), 0, 0},
        .placeholder = ui::Color::from_rgb8(0x87, 0x9C, 0xAC),
        .value = ui::Color::from_rgb8(0xDC, 0xE6, 0xEE),
        .selection = ui::Color::rgba(48 / 255.0f, 150 / 255.0f, 205 / 255.0f, 0.4f),
    };
    for (auto status : {EditorStatus::Active, EditorStatus::Hovered, EditorStatus::Focused, EditorStatus::Disabled})
        EXPECT_EQ(style(ui::Theme::dark(), status), expected);
}

// The cache: 60 lines, the first 50 highlighted, then the text changes in one of these ways.
std::string numbered_log(std::size_t lines, std::size_t changed_from = SIZE_MAX) {
    // The default start lies beyond any line, so nothing is changed.
    std::string raw;
    for (std::size_t i = 0; i < lines; ++i)
        raw += fmt::format("{}[main/{}] §{}line {}", i ? "\n" : "", i % 7 == 3 ? "WARN" : "INFO",
                           i >= changed_from ? 'c' : 'a', i);
    return raw;
}

struct CacheCase {
    std::string name;
    // Receives the very table that the highlighter was built with, so that a case can hand the
    // same one back.
    std::function<void(LogHighlighter&, const SpanTable& held)> change;
    std::size_t current_line;  // after the change
};
void PrintTo(const CacheCase& c, std::ostream* os) { *os << c.name; }

class HighlightCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(HighlightCache, KeepsTonesBeforeTheChange) {
    const auto& c = GetParam();
    auto p = minecraft_presentation(numbered_log(60));
    LogHighlighter h(p.spans);
    const auto lines = text::split(p.text, '\n');
    for (std::size_t i = 0; i < 50; ++i) h.highlight_line(lines[i]);
    // A copy, taken before the change shortens the highlighter's own list.
    const auto before = h.tones();

    c.change(h, p.spans);
    EXPECT_EQ(h.current_line(), c.current_line);
    // The cache holds one tone per highlighted line, so the new position is also the number of
    // tones left. Those must be the old ones in the old order: with position 40, the first 40 of
    // the 50.
    EXPECT_EQ(h.tones(), std::vector(before.begin(), before.begin() + static_cast<long>(c.current_line)));
}

// The position falls back to the first line where the tables differ, but never moves forward: a
// difference at 40 gives 40, one at 55 leaves it at 50. Tables are compared by content, so an
// equal one made again costs nothing. A shorter table cuts the position to its own length, 30
// here, and no table at all resets it to 0. A changed line follows the same rule, the smaller of
// the line and the position.
INSTANTIATE_TEST_SUITE_P(
    Log, HighlightCache,
    ::testing::Values(
        CacheCase{"the same table", [](auto& h, const auto& held) { h.update(held); }, 50},
        CacheCase{"an equal table made again",
                  [](auto& h, const auto&) { h.update(minecraft_presentation(numbered_log(60)).spans); }, 50},
        CacheCase{"a table that differs from line 40 on",
                  [](auto& h, const auto&) { h.update(minecraft_presentation(numbered_log(60, 40)).spans); }, 40},
        CacheCase{"a table that differs past the highlighted lines",
                  [](auto& h, const auto&) { h.update(minecraft_presentation(numbered_log(60, 55)).spans); }, 50},
        CacheCase{"a shorter table that agrees",
                  [](auto& h, const auto&) { h.update(minecraft_presentation(numbered_log(30)).spans); }, 30},
        CacheCase{"a longer table that agrees",
                  [](auto& h, const auto&) { h.update(minecraft_presentation(numbered_log(80)).spans); }, 50},
        CacheCase{"an empty table", [](auto& h, const auto&) { h.update(nullptr); }, 0},
        CacheCase{"a changed line", [](auto& h, const auto&) { h.change_line(12); }, 12},
        CacheCase{"a change past the highlighted lines", [](auto& h, const auto&) { h.change_line(55); }, 50}));

// After the update the view highlights from the current line on, with the new table's spans.
TEST(HighlightCache, RestartsAtTheFirstChangedLine) {
    auto held = minecraft_presentation(numbered_log(60));
    LogHighlighter h(held.spans);
    // All 60 lines are highlighted, so the position has to come back from 60 to 40.
    for (auto line : text::split(held.text, '\n')) h.highlight_line(line);
    auto next = minecraft_presentation(numbered_log(60, 40));
    h.update(next.spans);
    ASSERT_EQ(h.current_line(), 40u);
    EXPECT_EQ(describe(h.highlight_line(text::split(next.text, '\n')[40])), "0..11 debug, 11..12 info, 12..19 info #FF5555");
}

// A warning trimmed from the top of the view must stop colouring the stack line that followed it.
TEST(HighlightCache, AChangedLineIsJudgedAgainWithoutTheLineBefore) {
    LogHighlighter h(minecraft_presentation("[main/WARN] x\n\tat a.B.c(B.java:1)").spans);
    h.highlight_line("[main/WARN] x");
    EXPECT_EQ(describe(h.highlight_line("\tat a.B.c(B.java:1)")), "0..19 warn");
    h.update(minecraft_presentation("\tat a.B.c(B.java:1)").spans);
    // Neither text holds formatting codes, so the spans cannot show that the first line is now a
    // different one. The caller has to say so, and the line is then judged as a first line, with
    // no warning before it.
    h.change_line(0);
    ASSERT_EQ(h.current_line(), 0u);
    EXPECT_EQ(describe(h.highlight_line("\tat a.B.c(B.java:1)")), "0..19 error");
}

// ---- front trims ----

// The log's oldest lines deleted: the tones of the lines that stay are kept, and what is highlighted after the
// trim is what a highlighter new to the trimmed text would give.
struct TrimCase {
    std::string name;
    std::vector<std::string> lines;  // raw game output
    std::size_t highlighted;         // lines highlighted before the trim
    std::size_t dropped;             // lines deleted from the front
    std::vector<std::string> added;  // lines appended in the same rebuild
    // As a rule `highlighted` minus `dropped`, and 0 when more was dropped than highlighted. It is
    // also 0 when the first line left is a stack line that took its amber from a warning now gone.
    std::size_t kept;                // the current line after the trim and the new table
};
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class HighlightTrim : public ::testing::TestWithParam<TrimCase> {};

// Joins the lines from `first` on, so a test can build the trimmed text from the same list.
std::string joined(const std::vector<std::string>& lines, std::size_t first = 0) {
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) out += (i > first ? "\n" : "") + lines[i];
    return out;
}

TEST_P(HighlightTrim, KeepsThePlaceOfTheLinesThatStay) {
    const auto& c = GetParam();
    const auto before = minecraft_presentation(joined(c.lines));
    LogHighlighter h(before.spans);
    const auto before_lines = text::split(before.text, '\n');
    for (std::size_t i = 0; i < c.highlighted; ++i) h.highlight_line(before_lines[i]);

    std::vector<std::string> after_raw(c.lines.begin() + static_cast<long>(c.dropped), c.lines.end());
    // The new lines arrive together with the trim, so the next table is shorter at the front and
    // longer at the end at once.
    after_raw.insert(after_raw.end(), c.added.begin(), c.added.end());
    const auto after = minecraft_presentation(joined(after_raw));
    h.drop_first_lines(c.dropped);
    h.update(after.spans);
    EXPECT_EQ(h.current_line(), c.kept);

    // The reference: a highlighter that never saw the deleted lines and so owes nothing to them.
    LogHighlighter fresh(after.spans);
    const auto after_lines = text::split(after.text, '\n');
    // Read before the loop, since each highlighted line moves the position on.
    const std::size_t from = h.current_line();
    std::vector<std::string> expected, got;
    for (std::size_t i = 0; i < after_lines.size(); ++i) {
        expected.push_back(describe(fresh.highlight_line(after_lines[i])));
        // The trimmed highlighter gets only the lines it still has to do, while the fresh one does
        // them all.
        if (i >= from) got.push_back(describe(h.highlight_line(after_lines[i])));
    }
    // Covers the kept lines as well: their tones were carried over the trim and not worked out
    // again, yet they must equal those of a fresh run.
    EXPECT_EQ(h.tones(), fresh.tones());
    // The clamp keeps the start inside the list if a case names a position beyond the trimmed
    // text.
    EXPECT_EQ(got, std::vector(expected.begin() + static_cast<long>(std::min(c.kept, expected.size())), expected.end()));
}

const std::vector<std::string> kMixedLog = {
    "[12:00:00] [main/INFO]: §aready",  "[12:00:01] [main/WARN]: slow tick", "\tat a.B.c(B.java:1)",
    "\tat a.B.d(B.java:2)",            "[12:00:02] [main/ERROR]: §cboom",   "\tat a.C.e(C.java:3)",
    "Caused by: java.io.IOException: x", "[QuillMarsh] Игровой процесс запущен", "plain &x&f&f&0&0&0&0text",
};

// With all 9 lines highlighted, dropping 4 leaves 5 and dropping 5 leaves 4. Dropping 2 would
// leave 7, but the first line is then an amber stack line without its warning, so everything is
// done again from 0. Dropping only 1 keeps the warning in front of its stack, and the full 8 stay.
INSTANTIATE_TEST_SUITE_P(
    Log, HighlightTrim,
    ::testing::Values(
        TrimCase{"no line trimmed, the table made again", kMixedLog, 9, 0, {}, 9},
        TrimCase{"new lines appended in the same rebuild", kMixedLog, 9, 4, {"[main/INFO] more", "\tat x.Y.z(Y.java:9)"}, 5},
        // The stack line continued the warning; first now, it has none before it and turns red, and so
        // would the stack line after it.
        TrimCase{"a warning trimmed away before its stack trace", kMixedLog, 9, 2, {}, 0},
        TrimCase{"a trim inside a warning's stack trace", kMixedLog, 9, 3, {}, 0},
        // An error's stack line is red with or without the error before it.
        TrimCase{"an error trimmed away before its stack trace", kMixedLog, 9, 5, {}, 4},
        TrimCase{"the warning itself stays first", kMixedLog, 9, 1, {}, 8},
        TrimCase{"part of the text highlighted", kMixedLog, 6, 4, {}, 2},
        TrimCase{"more lines trimmed than highlighted", kMixedLog, 3, 5, {}, 0},
        TrimCase{"every highlighted line trimmed", kMixedLog, 4, 4, {}, 0}));

// Two trims before the next table: the held table's place moves by both.
TEST(HighlightTrim, TwoTrimsBeforeTheNextTable) {
    const auto before = minecraft_presentation(joined(kMixedLog));
    LogHighlighter h(before.spans);
    for (auto line : text::split(before.text, '\n')) h.highlight_line(line);
    h.drop_first_lines(4);
    h.drop_first_lines(3);
    // The table for the last two lines only, matching the 7 lines dropped in total. Had the second
    // trim replaced the first instead of adding to it, the comparison would start at the wrong
    // line.
    h.update(minecraft_presentation(joined(kMixedLog, 7)).spans);
    // Nine lines done less seven dropped; both remaining lines keep their tones without being
    // highlighted again.
    EXPECT_EQ(h.current_line(), 2u);
    EXPECT_EQ(h.tones(), (std::vector{LogTone::Launcher, LogTone::Info}));
}

}  // namespace
}  // namespace qm::debug_console
