/*
 * Keeps a text together with the byte offset of each line's start, and moves a cursor and
 * selection anchor over it. The offsets always begin with 0, so there is at least one line and
 * "size less one" is a valid index. Changing the text means changing the offsets in the same step,
 * which the constructor, the append and the deletion at the top each do. User actions go through
 * apply, which leaves text and offsets alone and takes its new positions from moved or clamp.
 */
#include "app/editor_content.hpp"

#include <algorithm>
#include <type_traits>

namespace qm::app {

namespace {

// UTF-8 bytes after a character's first have the form 10xxxxxx; the helpers below step over them.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A word is a run of letters, digits and underscores; every byte of a multi-byte character counts as a letter.
bool word_byte(char c) {
    // Counting all bytes from 0x80 up as letters also keeps word scans from stopping inside a
    // multi-byte character.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// For a line holding only the two-byte "é", column 2 steps to 1, a continuation byte, and then to
// 0.
std::size_t previous_boundary(std::string_view line, std::size_t column) {
    if (column == 0) return 0;
    --column;
    while (column > 0 && continuation(line[column])) --column;
    return column;
}

std::size_t next_boundary(std::string_view line, std::size_t column) {
    if (column >= line.size()) return line.size();
    ++column;
    while (column < line.size() && continuation(line[column])) ++column;
    return column;
}

// A column held on the line and moved back onto a character's first byte.
std::size_t on_boundary(std::string_view line, std::size_t column) {
    // A column equal to the line's size is a valid place after the last character, and no byte is
    // read there.
    column = std::min(column, line.size());
    while (column > 0 && column < line.size() && continuation(line[column])) --column;
    return column;
}

// The offset is where the scanned piece begins in the whole text, so an append scans only what is
// new. Appending "e\nf" to "ab\ncd" has offset 5 and a feed at 1, which records a line start at 7.
void index_lines(std::string_view text, std::size_t offset, std::vector<std::size_t>& starts) {
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        starts.push_back(offset + i + 1);
}

}  // namespace

// Expects a position on an existing line, since the distance to the last line is an unsigned
// subtraction. Left and Right cross line ends; the vertical motions stop at the document's ends.
TextPosition EditorContent::moved(TextPosition p, EditorAction::Motion motion, std::size_t page_lines) const {
    using Motion = EditorAction::Motion;
    const std::size_t last = starts_.size() - 1;
    const std::string_view here = line(p.line);
    const auto up = [&](std::size_t lines) {
        if (p.line == 0) return TextPosition{0, 0};
        // No wished-for column is remembered: going from column 8 through a 3-byte line leaves the
        // column at 3 for the next move.
        const std::size_t to = p.line - std::min(lines, p.line);
        return TextPosition{to, on_boundary(line(to), p.column)};
    };
    const auto down = [&](std::size_t lines) {
        // On the last line a downward move goes to the end of the text, as an upward one on the
        // first line goes to its start.
        if (p.line == last) return end();
        const std::size_t to = p.line + std::min(lines, last - p.line);
        return TextPosition{to, on_boundary(line(to), p.column)};
    };
    switch (motion) {
        case Motion::Left:
            if (p.column > 0) return {p.line, previous_boundary(here, p.column)};
            return p.line > 0 ? TextPosition{p.line - 1, line(p.line - 1).size()} : p;
        case Motion::Right:
            if (p.column < here.size()) return {p.line, next_boundary(here, p.column)};
            return p.line < last ? TextPosition{p.line + 1, 0} : p;
        case Motion::Up: return up(1);
        case Motion::Down: return down(1);
        // A page action that carries 0 lines still moves by one.
        case Motion::PageUp: return up(std::max<std::size_t>(page_lines, 1));
        case Motion::PageDown: return down(std::max<std::size_t>(page_lines, 1));
        case Motion::WordLeft: {
            if (p.column == 0) return p.line > 0 ? TextPosition{p.line - 1, line(p.line - 1).size()} : p;
            // Skips the gap first, then the word: in "foo  bar" column 5 goes back to 3 over the
            // spaces and then to 0.
            std::size_t c = p.column;
            while (c > 0 && !word_byte(here[c - 1])) --c;
            while (c > 0 && word_byte(here[c - 1])) --c;
            return {p.line, c};
        }
        case Motion::WordRight: {
            if (p.column >= here.size()) return p.line < last ? TextPosition{p.line + 1, 0} : p;
            // The mirror of WordLeft, so it stops after a word: in "foo  bar" column 0 goes to 3,
            // and column 3 goes to 8.
            std::size_t c = p.column;
            while (c < here.size() && !word_byte(here[c])) ++c;
            while (c < here.size() && word_byte(here[c])) ++c;
            return {p.line, c};
        }
        case Motion::LineStart: return {p.line, 0};
        case Motion::LineEnd: return {p.line, here.size()};
        case Motion::DocumentStart: return {0, 0};
        case Motion::DocumentEnd: return end();
    }
    return p;
}

void EditorContent::apply(const EditorAction& action) {
    using A = EditorAction;
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Move>) {
                // The move starts from the cursor, not from an edge of the selection, and drops
                // the selection.
                cursor_ = moved(cursor_, a.motion, a.page_lines);
                anchor_.reset();
            } else if constexpr (std::is_same_v<T, A::Select>) {
                // The anchor is set only by the first step of a selection; later steps keep it and
                // move the cursor alone.
                if (!anchor_) anchor_ = cursor_;
                cursor_ = moved(cursor_, a.motion, a.page_lines);
            } else if constexpr (std::is_same_v<T, A::SelectWord>) {
                const std::string_view here = line(cursor_.line);
                // Both ends start at the cursor and grow outwards: in "foo bar" column 5 gives 4
                // to 7.
                std::size_t from = on_boundary(here, cursor_.column), to = from;
                if (to < here.size() && word_byte(here[to])) {
                    while (from > 0 && word_byte(here[from - 1])) --from;
                    while (to < here.size() && word_byte(here[to])) ++to;
                } else {
                    // At the line's end there is no such character, and anchor and cursor
                    // coincide.
                    to = next_boundary(here, to);  // not in a word: the character under the cursor
                }
                anchor_ = TextPosition{cursor_.line, from};
                cursor_ = {cursor_.line, to};
            } else if constexpr (std::is_same_v<T, A::SelectLine>) {
                anchor_ = TextPosition{cursor_.line, 0};
                cursor_ = {cursor_.line, line(cursor_.line).size()};
            } else if constexpr (std::is_same_v<T, A::SelectAll>) {
                anchor_ = TextPosition{0, 0};
                cursor_ = end();
            } else if constexpr (std::is_same_v<T, A::Click>) {
                // The clamp must come first: it makes the line exist and limits the column, but
                // counts bytes, so the next step moves the column back to a character's start.
                cursor_ = clamp(a.at);
                cursor_.column = on_boundary(line(cursor_.line), cursor_.column);
                anchor_.reset();
            } else if constexpr (std::is_same_v<T, A::Drag>) {
                // A click clears the anchor, so the first drag after it anchors at the clicked
                // place.
                if (!anchor_) anchor_ = cursor_;
                cursor_ = clamp(a.to);
                cursor_.column = on_boundary(line(cursor_.line), cursor_.column);
            }
            // Edits and scrolls leave the content as it is.
        },
        action.value);
}

EditorContent::EditorContent(std::string text) : text_(std::move(text)) {
    starts_.push_back(0);
    index_lines(text_, 0, starts_);
}

std::string_view EditorContent::line(std::size_t index) const {
    if (index >= starts_.size()) return {};
    std::size_t begin = starts_[index];
    std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : text_.size();
    return std::string_view(text_).substr(begin, end - begin);
}

TextPosition EditorContent::end() const { return {starts_.size() - 1, line(starts_.size() - 1).size()}; }

TextPosition EditorContent::clamp(TextPosition p) const {
    // A line past the last gives the end of the text, whatever the column.
    if (p.line >= starts_.size()) return end();
    p.column = std::min(p.column, line(p.line).size());
    return p;
}

void EditorContent::set_cursor(TextPosition cursor, std::optional<TextPosition> anchor) {
    cursor_ = clamp(cursor);
    anchor_ = anchor ? std::optional(clamp(*anchor)) : std::nullopt;
}

void EditorContent::delete_first_lines(std::size_t count) {
    // One line always stays, so the start read below exists.
    count = std::min(count, starts_.size() - 1);
    if (count > 0) {
        std::size_t cut = starts_[count];
        text_.erase(0, cut);
        starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(count));
        // The remaining starts shift by the bytes removed: for "ab\ncd\nef" and count 1 the cut is
        // 3, and 3, 6 become 0, 3.
        for (auto& s : starts_) s -= cut;
    }
    cursor_ = {};
    anchor_.reset();
}

// The argument must not view this content's own text, because growing the string may move its
// bytes before they are scanned. Text without a leading line feed continues the last line.
void EditorContent::append(std::string_view text) {
    // Taken before the text grows, as it is the base of the new line starts.
    std::size_t offset = text_.size();
    text_ += text;
    index_lines(text, offset, starts_);
    cursor_ = end();
    anchor_.reset();
}

}  // namespace qm::app
