// How the log views colour a line: a tone per line, from the bracketed tags at its start ("[main/WARN]") and
// from the shape of Java stack traces, under the explicit colours and styles of the game's formatting codes
// (the span table of presentation.hpp).
//
// How a log view drives it (the text view's highlighter hook adapts these four calls one to one):
//   - `LogHighlighter(spans)` starts with no line highlighted.
//   - `update(spans)` hands it the table of a new text. The same table (by identity) changes nothing; another
//     one keeps the tones of the lines before the first line whose spans differ, so only the rest is
//     highlighted again.
//   - `change_line(line)`: the view's text changed from that line on (an edit); the tones from there on are
//     forgotten, since a line's tone depends on the one before it.
//   - `drop_first_lines(count)`: the first lines were deleted and the rest moved up unchanged (a log dropping
//     its oldest lines). The tones of the lines that stay are kept, and so is the held table's place, so the
//     next `update` compares the new table with what is left of the held one. Only a stack line that became
//     the first line while it continued a warning is judged again (it has no warning before it any more).
//   - `current_line()` is the next line to highlight; the view calls `highlight_line` for the lines from there
//     on, in order, as far as it shows them.
//   - `format(style, tone)` turns each piece into its colour and font; `style(theme, status)` is the view's look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "debug_console/presentation.hpp"
#include "ui/style.hpp"
#include "ui/types.hpp"

namespace qm::debug_console {

enum class LogTone : std::uint8_t {
    Info = 0,      // ordinary lines and the message of INFO lines
    Debug = 1,     // DEBUG and TRACE lines, and the time stamp and tags of INFO lines
    Launcher = 2,  // the launcher's own "[QuillMarsh]" lines
    Warn = 3,      // WARN and WARNING lines, and the stack lines that follow a warning
    Error = 4,     // ERROR, FATAL, SEVERE and "ОШИБКА" lines, and other stack lines
};

// The tone's text colour, exactly n/255 with alpha 1.
ui::Color tone_color(LogTone tone);

// Bytes [start, end) of a line, drawn in the style where it has a colour, else in the tone's colour.
struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;
    MinecraftStyle style;
    LogTone tone = LogTone::Info;
    friend bool operator==(const Piece&, const Piece&) = default;
};

class LogHighlighter {
public:
    explicit LogHighlighter(SpanTable spans) : spans_(std::move(spans)) {}

    // The settings update: a new text's span table.
    void update(SpanTable spans);
    void change_line(std::size_t line);
    void drop_first_lines(std::size_t count);
    std::size_t current_line() const { return tones_.size(); }
    // Highlights the line at `current_line()` (its text as the view holds it, without the line feed) and
    // returns its pieces in order; the non-empty ones cover the line.
    std::vector<Piece> highlight_line(std::string_view line);

    const std::vector<LogTone>& tones() const { return tones_; }
    const SpanTable& spans() const { return spans_; }

private:
    // The held table's entry of a line of the text shown now.
    const LineSpans* spans_of(std::size_t line) const;

    std::vector<LogTone> tones_;     // one per line highlighted so far
    std::vector<bool> continues_;    // per line: a stack line, whose tone follows from the line before it
    SpanTable spans_;
    std::size_t dropped_ = 0;        // lines deleted from the front since `spans_` was handed over
};

// What the view draws a piece with: the colour, and a font only when the piece is bold or italic (the
// view's own monospace font otherwise).
struct Format {
    ui::Color color;
    std::optional<ui::Font> font;
    friend bool operator==(const Format&, const Format&) = default;
};
Format format(const MinecraftStyle& style, LogTone tone);

// The read-only text view's look, for each of its states.
enum class EditorStatus : std::uint8_t { Active, Hovered, Focused, Disabled };
struct EditorStyle {
    ui::Background background;
    ui::Border border;
    ui::Color placeholder;
    ui::Color value;  // the text's colour where no piece gives one
    ui::Color selection;
    friend bool operator==(const EditorStyle&, const EditorStyle&) = default;
};
// The same dark look in every state: the log is read, never edited, so focus and hover change nothing.
EditorStyle style(const ui::Theme& theme, EditorStatus status);

}  // namespace qm::debug_console
