// The display form of console text: the text with the game's formatting codes removed and a span table with
// one entry per line ("\n"-piece) of that text. The core keeps the table beside the editor content of the
// console and of the crash report; the log views colour the lines from it. The presentation works line by
// line, so the display form of a text is the display forms of its lines joined by "\n": the console's
// incremental rebuild relies on that.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.hpp"

namespace qm::app {

// The style of one span of console text: an explicit colour or the line's tone, bold, italic.
struct MinecraftStyle {
    std::optional<ui::Color> color;
    bool bold = false;
    bool italic = false;
    bool operator==(const MinecraftStyle&) const = default;
};

// A half-open byte range of one line of the display text with its style.
struct StyledSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    MinecraftStyle style;
    bool operator==(const StyledSpan&) const = default;
};

using LineSpans = std::vector<StyledSpan>;
// Shared and never changed once made: a new text gets a new table.
using SpanTable = std::shared_ptr<const std::vector<LineSpans>>;

SpanTable empty_span_table();

// The number of "\n" in a text (its lines less one).
std::size_t count_line_feeds(std::string_view text);

struct Presentation {
    std::string text;
    SpanTable spans;
};

// Turns console text into its display form. No side effects.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual Presentation present(std::string_view text) const = 0;
};

// Until the formatting codes are read: the text unchanged and one empty span list per line.
class PlainPresenter final : public Presenter {
public:
    Presentation present(std::string_view text) const override;
};

}  // namespace qm::app
