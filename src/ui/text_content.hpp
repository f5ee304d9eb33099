// The document of a read-only text view: lines, a cursor and a selection (anchor and head). The application
// state owns it and hands it to the view by value; a copy shares everything, since the lines are held by
// reference count and an edit replaces only the lines it touches (copy on write), so building a view over a
// long log copies no text and the view can tell which lines changed by their identity.
//
// How it is used:
//   - Edits (`delete_first_lines`, `append`) are the owner's; each records the first line it changed
//     (`first_changed_line`), from which a highlighter must forget what it knew.
//   - `apply(action)` moves the cursor and the selection as a `TextAction` says. The view resolves every
//     action that needs its layout (a click's point, Up and Down over wrapped lines, page moves, word bounds)
//     into the positions the action carries, so applying one needs no layout; the action keeps its kind for
//     the owner's own rules (auto-scroll).
//   - Positions count lines from 0 and columns in bytes within the line, always on a character boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::ui {

struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;  // bytes from the start of the line
    auto operator<=>(const TextPosition&) const = default;
};

// A user action on a text view. Moves and selections carry their motion and, when the view resolved it
// against its layout, where they land; without that the content moves by logical lines.
struct TextAction {
    enum class Motion : std::uint8_t {
        Left, Right, Up, Down, WordLeft, WordRight, LineStart, LineEnd, PageUp, PageDown, DocumentStart, DocumentEnd,
    };
    // Actions that would change the text; a read-only view never emits them, and applying one does nothing.
    struct Edit {
        enum class Kind : std::uint8_t { Insert, Paste, Enter, Indent, Unindent, Backspace, Delete };
        Kind kind = Kind::Insert;
        std::string text;  // Insert and Paste
        bool operator==(const Edit&) const = default;
    };
    struct Move {
        Motion motion = Motion::Down;
        std::size_t page_lines = 0;        // PageUp and PageDown without a resolved position
        std::optional<TextPosition> to;    // resolved by the view
        bool operator==(const Move&) const = default;
    };
    struct Select {
        Motion motion = Motion::Down;
        std::size_t page_lines = 0;
        std::optional<TextPosition> to;
        bool operator==(const Select&) const = default;
    };
    // Word and line around the cursor; the view's resolution gives the bounds as anchor and head.
    struct SelectWord {
        std::optional<TextPosition> from, to;
        bool operator==(const SelectWord&) const = default;
    };
    struct SelectLine {
        std::optional<TextPosition> from, to;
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
        std::int32_t lines = 0;  // negative: towards the start
        bool operator==(const Scroll&) const = default;
    };

    std::variant<Edit, Move, Select, SelectWord, SelectLine, SelectAll, Click, Drag, Scroll> value;
    bool operator==(const TextAction&) const = default;
};

class TextContent {
public:
    using Line = std::shared_ptr<const std::string>;

    TextContent() : TextContent(std::string_view()) {}
    // A content holding the text, the cursor at its start and no selection.
    explicit TextContent(std::string_view text);

    // The lines joined with "\n".
    std::string text() const;
    // Lines are the pieces between line feeds: an empty text has one empty line.
    std::size_t line_count() const { return lines_->size(); }
    std::string_view line(std::size_t index) const;
    // The shared line itself: equal pointers mean the same, unchanged line.
    const Line& line_ref(std::size_t index) const { return (*lines_)[index]; }
    bool is_empty() const { return lines_->size() == 1 && lines_->front()->empty(); }

    TextPosition cursor() const { return cursor_; }
    // Where the selection began; none without a selection.
    std::optional<TextPosition> anchor() const { return anchor_; }
    // The selection in order (start, end), none when there is none or it is empty.
    std::optional<std::pair<TextPosition, TextPosition>> selection() const;
    // The selected text, lines joined with "\n".
    std::string selected_text() const;
    // Puts the cursor (and the anchor, when given) there, each moved inside the text.
    void set_cursor(TextPosition cursor, std::optional<TextPosition> anchor = std::nullopt);
    TextPosition end() const;

    // Deletes the first `count` lines with their line feeds, as a backspace over the selection from the start
    // to line `count`, column 0, would; the cursor ends at the start without a selection. At most all but the
    // last line go.
    void delete_first_lines(std::size_t count);
    // Pastes the text at the end of the document; the cursor ends after it, without a selection.
    void append(std::string_view text);
    // The first line the latest edit changed (none before any edit): what a highlighter must redo from.
    std::optional<std::size_t> first_changed_line() const { return first_changed_; }

    // Moves the cursor or the selection as the action says; the text never changes, so editing actions do
    // nothing and a scroll (the view's business) neither.
    void apply(const TextAction& action);

    // The first line at which the two differ (by identity: an unchanged line is the same shared line), none
    // when every line is shared. The view compares the content it drew with the new one so.
    static std::optional<std::size_t> first_difference(const TextContent& before, const TextContent& after);

    // Same text, cursor and selection.
    friend bool operator==(const TextContent& a, const TextContent& b);

private:
    TextPosition clamp(TextPosition p) const;
    TextPosition moved(TextPosition from, TextAction::Motion motion, std::size_t page_lines) const;
    std::vector<Line>& edit();

    // Never null, never empty; shared between copies and copied (its pointers only) before an edit.
    std::shared_ptr<std::vector<Line>> lines_;
    TextPosition cursor_;
    std::optional<TextPosition> anchor_;
    std::optional<std::size_t> first_changed_;
};

}  // namespace qm::ui
