// The text of a read-only log view as the core keeps it: the lines, a cursor, an optional selection anchor and
// the whole text. The core owns it (the log view only draws it), so that the console's incremental rebuild can
// delete lines at the top and append lines at the end without the toolkit, and tests can read the result.
// Positions count lines from 0 and columns in bytes within the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::app {

struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;  // bytes from the start of the line
    auto operator<=>(const TextPosition&) const = default;
};

// A user action on a log view, as the log view resolves it: a click or a drag carries the text position under
// the pointer, a page move the number of lines the view shows (the core has no layout).
struct EditorAction {
    enum class Motion : std::uint8_t {
        Left, Right, Up, Down, WordLeft, WordRight, LineStart, LineEnd, PageUp, PageDown, DocumentStart, DocumentEnd,
    };
    // Actions that would change the text; a log view drops them.
    struct Edit {
        enum class Kind : std::uint8_t { Insert, Paste, Enter, Indent, Unindent, Backspace, Delete };
        Kind kind = Kind::Insert;
        std::string text;  // Insert and Paste
        bool operator==(const Edit&) const = default;
    };
    struct Move {
        Motion motion = Motion::Down;
        std::size_t page_lines = 0;  // PageUp and PageDown
        bool operator==(const Move&) const = default;
    };
    struct Select {
        Motion motion = Motion::Down;
        std::size_t page_lines = 0;
        bool operator==(const Select&) const = default;
    };
    struct SelectWord {
        bool operator==(const SelectWord&) const = default;
    };
    struct SelectLine {
        bool operator==(const SelectLine&) const = default;
    };
    struct SelectAll {
        bool operator==(const SelectAll&) const = default;
    };
    struct Click {
        TextPosition at;
        bool operator==(const Click&) const = default;
    };
    struct Drag {
        TextPosition to;
        bool operator==(const Drag&) const = default;
    };
    struct Scroll {
        std::int32_t lines = 0;  // negative: towards older lines
        bool operator==(const Scroll&) const = default;
    };

    std::variant<Edit, Move, Select, SelectWord, SelectLine, SelectAll, Click, Drag, Scroll> value;
    bool operator==(const EditorAction&) const = default;
};

class EditorContent {
public:
    EditorContent() : EditorContent(std::string()) {}
    // A content holding the text, the cursor at its start and no selection.
    explicit EditorContent(std::string text);

    const std::string& text() const { return text_; }
    // Lines are the pieces between line feeds: an empty text has one empty line.
    std::size_t line_count() const { return starts_.size(); }
    std::string_view line(std::size_t index) const;

    TextPosition cursor() const { return cursor_; }
    // Where the selection began; none without a selection.
    std::optional<TextPosition> anchor() const { return anchor_; }
    // Puts the cursor (and the anchor, when given) there, each moved inside the text.
    void set_cursor(TextPosition cursor, std::optional<TextPosition> anchor = std::nullopt);
    TextPosition end() const;

    // Deletes the first `count` lines with their line feeds, as a backspace over the selection from the start
    // to line `count`, column 0, would; the cursor ends at the start without a selection. At most all but the
    // last line go.
    void delete_first_lines(std::size_t count);
    // Pastes the text at the end of the document; the cursor ends after it, without a selection.
    void append(std::string_view text);

    // Moves the cursor or the selection as the action says; the text never changes, so editing actions do
    // nothing and a scroll (the view's business) neither. Columns stay on character boundaries.
    void apply(const EditorAction& action);

    bool operator==(const EditorContent&) const = default;

private:
    TextPosition clamp(TextPosition p) const;
    TextPosition moved(TextPosition from, EditorAction::Motion motion, std::size_t page_lines) const;

    std::string text_;
    std::vector<std::size_t> starts_;  // byte offset of each line's first byte
    TextPosition cursor_;
    std::optional<TextPosition> anchor_;
};

}  // namespace qm::app
