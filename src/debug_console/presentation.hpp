// The game's formatting codes turned into styled text: a marker ("§" or "&") and a code character choose a
// colour or a style, and are taken out of the visible text. The console and the crash report keep the stripped
// text as their editor's text and the span table beside it; the log highlighter reads the table line by line.
//
// How the core uses it:
//   - `minecraft_presentation(text)` gives the stripped text and its table, one entry per "\n"-piece of the
//     input (the empty text has one empty line). Lines are independent: no style carries over a line feed, so
//     the text of any run of whole lines can be presented on its own and gives the same lines.
//   - Offsets in a span are UTF-8 byte offsets into one line of the stripped text.
//   - The table is immutable once made and is shared, never copied: a new text gets a new table, and handing
//     a highlighter a new table is how a change reaches it.
//   - The function is not idempotent: presenting a stripped text again can strip further codes ("§§cbold"
//     gives a red "§bold", whose "§b" is a code the second time). Present the raw lines, once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.hpp"

namespace qm::debug_console {

// The style of a piece of game output. Without a colour the line's tone colours it. Styles are equal when both
// flags match and the colours are both absent or exactly equal: every colour made here is n/255, so a palette
// code and the same hexadecimal colour are one style and share a span.
struct MinecraftStyle {
    std::optional<ui::Color> color;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const MinecraftStyle&, const MinecraftStyle&) = default;
};

// Bytes [start, end) of one stripped line, in one style.
struct StyledSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    MinecraftStyle style;
    friend bool operator==(const StyledSpan&, const StyledSpan&) = default;
};

// One line's spans. Empty when the input line held no marker, or held only codes. Otherwise the spans are
// ordered, non-empty, contiguous, cover the line from byte 0 to its end, and no two neighbours share a style.
using LineSpans = std::vector<StyledSpan>;

// One entry per line of the stripped text, in line order. A null table reads as a table of no lines.
using SpanTable = std::shared_ptr<const std::vector<LineSpans>>;

struct Presentation {
    std::string text;  // the input less the consumed codes; "\r", tabs and non-codes stay byte for byte
    SpanTable spans;   // never null
};

// Strips the formatting codes of a UTF-8 text of lines separated by "\n" and records the styles of what is
// left. Never fails. Bytes that are not UTF-8 come out as U+FFFD, one for each invalid sequence (game output
// is decoded so anyway), so that the text is always UTF-8 and spans always end between characters.
Presentation minecraft_presentation(std::string_view text);

}  // namespace qm::debug_console
