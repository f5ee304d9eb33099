// The display form of console text: the text with the game's formatting codes removed and a span table with
// one entry per line ("\n"-piece) of that text. The core keeps the table beside the editor content of the
// console and of the crash report; the log views colour the lines from it. The presentation works line by
// line, so the display form of a text is the display forms of its lines joined by "\n": the console's
// incremental rebuild relies on that.
#pragma once

#include <cstddef>
#include <string_view>

#include "debug_console/presentation.hpp"

namespace qm::app {

// The records are the console module's: a span is a byte range of one line with its style (an explicit colour
// or the line's tone, bold, italic), and the table is shared and never changed once made (a new text gets a
// new table).
using debug_console::LineSpans;
using debug_console::MinecraftStyle;
using debug_console::Presentation;
using debug_console::SpanTable;
using debug_console::StyledSpan;

SpanTable empty_span_table();

// The number of "\n" in a text (its lines less one).
std::size_t count_line_feeds(std::string_view text);

// Turns console text into its display form. No side effects.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual Presentation present(std::string_view text) const = 0;
};

// The game's formatting codes turned into colours and styles and taken out of the text.
class MinecraftPresenter final : public Presenter {
public:
    Presentation present(std::string_view text) const override;
};

// The text unchanged and one empty span list per line: for tests of the buffer that look at lines alone.
class PlainPresenter final : public Presenter {
public:
    Presentation present(std::string_view text) const override;
};

}  // namespace qm::app
