/*
 * Holds a text as a vector of shared immutable line strings plus a cursor and an optional anchor,
 * and turns edits and user actions into new values of these. Both edits go through `edit()`, which
 * gives this object its own vector of line pointers before anything is written, so copies keep
 * what they had. Actions go through `apply`, which takes a target from the action or asks `moved`
 * for one; positions from outside pass `clamp` before they are stored. Untouched lines keep their
 * pointers across edits, and `first_difference` rests on that.
 */
#include "ui/text_content.hpp"

#include <algorithm>
#include <type_traits>

namespace qm::ui {

namespace {

// UTF-8 bytes after a character's first have the form 10xxxxxx: "é" is C3 A9, and A9 & C0 gives
// 80.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A word is a run of letters, digits and underscores; every byte of a multi-byte character counts as a letter.
bool word_byte(char c) {
    // Where plain `char` is signed, bytes from 0x80 up are negative and would fail the test below
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Steps back one byte, then over continuation bytes: in "aé", column 3 goes to 2 and then to 1.
// The column must not exceed the line's size. The step is one code point, so a combining mark is a
// stop of its own.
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
    // The line's size is itself a valid column, and the loop below must not read a byte there.
    column = std::min(column, line.size());
    while (column > 0 && column < line.size() && continuation(line[column])) --column;
    return column;
}

// Adds to `lines` without clearing it, which `append` relies on. At least one line is always
// pushed: "" gives one empty line, and "a\n" gives "a" and "".
void split_into(std::string_view text, std::vector<TextContent::Line>& lines) {
    for (;;) {
        const std::size_t nl = text.find('\n');
        lines.push_back(std::make_shared<const std::string>(text.substr(0, nl)));
        if (nl == std::string_view::npos) return;
        text.remove_prefix(nl + 1);
    }
}

}  // namespace

TextContent::TextContent(std::string_view text) : lines_(std::make_shared<std::vector<Line>>()) {
    split_into(text, *lines_);
}

std::string TextContent::text() const {
    // Starts with the line feeds, one fewer than the lines; this cannot wrap because there is
    // always a line. "ab\nc" reserves 1 + 2 + 1 = 4 bytes.
    std::size_t size = lines_->size() - 1;
    for (const auto& l : *lines_) size += l->size();
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < lines_->size(); ++i) {
        if (i > 0) out += '\n';
        out += *(*lines_)[i];
    }
    return out;
}

std::string_view TextContent::line(std::size_t index) const {
    // The view points into the shared string, so it lasts only while some holder keeps that line
    // alive.
    return index < lines_->size() ? std::string_view(*(*lines_)[index]) : std::string_view();
}

TextPosition TextContent::end() const { return {lines_->size() - 1, lines_->back()->size()}; }

TextPosition TextContent::clamp(TextPosition p) const {
    // A line past the last one goes to the end of the document; its column is ignored.
    if (p.line >= lines_->size()) return end();
    p.column = on_boundary(line(p.line), p.column);
    return p;
}

void TextContent::set_cursor(TextPosition cursor, std::optional<TextPosition> anchor) {
    cursor_ = clamp(cursor);
    anchor_ = anchor ? std::optional(clamp(*anchor)) : std::nullopt;
}

std::optional<std::pair<TextPosition, TextPosition>> TextContent::selection() const {
    if (!anchor_ || *anchor_ == cursor_) return std::nullopt;
    // Positions compare by line, then column, so a selection made backwards still comes out in
    // order.
    return std::pair{std::min(*anchor_, cursor_), std::max(*anchor_, cursor_)};
}

std::string TextContent::selected_text() const {
    const auto sel = selection();
    if (!sel) return {};
    const auto [from, to] = *sel;
    // Handled apart because the path below always writes a line feed between the first and last
    // line. There, {0,1} to {2,1} over "abc", "d", "ef" gives "bc\nd\ne".
    if (from.line == to.line) return std::string(line(from.line).substr(from.column, to.column - from.column));
    std::string out(line(from.line).substr(from.column));
    for (std::size_t l = from.line + 1; l < to.line; ++l) {
        out += '\n';
        out += line(l);
    }
    out += '\n';
    out += line(to.line).substr(0, to.column);
    return out;
}

std::vector<TextContent::Line>& TextContent::edit() {
    // Another content still shares the vector, so writing to it would change that one too. Call
    // this before taking references or iterators into the lines, since it may replace the vector.
    if (lines_.use_count() != 1) lines_ = std::make_shared<std::vector<Line>>(*lines_);
    return *lines_;
}

void TextContent::delete_first_lines(std::size_t count) {
    count = std::min(count, lines_->size() - 1);
    // With nothing to delete, the vector stays shared and `first_changed_` keeps its value; the
    // cursor and selection are still reset.
    if (count > 0) {
        auto& lines = edit();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
        // Every remaining line has a new index, so the change starts at the top.
        first_changed_ = 0;
    }
    cursor_ = {};
    anchor_.reset();
}

void TextContent::append(std::string_view text) {
    if (!text.empty()) {
        auto& lines = edit();
        const std::size_t last = lines.size() - 1;
        const std::size_t nl = text.find('\n');
        // The text's first piece joins the last line; the pieces after its line feeds are new lines.
        if (nl == 0) {
            // The last line gains no bytes and keeps its pointer, so the first change is the new
            // line after it.
            first_changed_ = last + 1;
        } else {
            // A new string is built because the old one is const and may be held by copies of this
            // content.
            lines[last] = std::make_shared<const std::string>(*lines[last] + std::string(text.substr(0, nl)));
            first_changed_ = last;
        }
        // Appending "x\ny" to "ab" gives "abx" and "y"; a lone "\n" leaves an empty piece here,
        // which becomes one empty line.
        if (nl != std::string_view::npos) split_into(text.substr(nl + 1), lines);
    }
    cursor_ = end();
    anchor_.reset();
}

// Computes a target without changing the content. `p` must already lie inside the text on a
// character boundary, as the stored cursor does.
TextPosition TextContent::moved(TextPosition p, TextAction::Motion motion, std::size_t page_lines) const {
    using Motion = TextAction::Motion;
    const std::size_t last = lines_->size() - 1;
    const std::string_view here = line(p.line);
    const auto up = [&](std::size_t lines) {
        // Up from the first line goes to its start, just as `down` from the last line goes to its
        // end.
        if (p.line == 0) return TextPosition{0, 0};
        const std::size_t to = p.line - std::min(lines, p.line);
        // The column is cut to the target line and the old one is not remembered: column 10 moved
        // onto a 3-byte line stays at 3 on later moves.
        return TextPosition{to, on_boundary(line(to), p.column)};
    };
    const auto down = [&](std::size_t lines) {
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
        // `page_lines` defaults to 0, so a page moves at least one line.
        case Motion::PageUp: return up(std::max<std::size_t>(page_lines, 1));
        case Motion::PageDown: return down(std::max<std::size_t>(page_lines, 1));
        case Motion::WordLeft: {
            // Skips separators, then the word before them: in "foo, bar", column 5 goes to 3 and
            // then to 0. WordRight mirrors this, from 3 to 5 and then to 8. At a line's edge both
            // cross to the neighbouring line.
            if (p.column == 0) return p.line > 0 ? TextPosition{p.line - 1, line(p.line - 1).size()} : p;
            std::size_t c = p.column;
            while (c > 0 && !word_byte(here[c - 1])) --c;
            while (c > 0 && word_byte(here[c - 1])) --c;
            return {p.line, c};
        }
        case Motion::WordRight: {
            if (p.column >= here.size()) return p.line < last ? TextPosition{p.line + 1, 0} : p;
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

void TextContent::apply(const TextAction& action) {
    using A = TextAction;
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Move>) {
                cursor_ = a.to ? clamp(*a.to) : moved(cursor_, a.motion, a.page_lines);
                anchor_.reset();
            } else if constexpr (std::is_same_v<T, A::Select>) {
                // Set before the cursor moves, so the first selecting step fixes the anchor and
                // later ones only extend from it.
                if (!anchor_) anchor_ = cursor_;
                cursor_ = a.to ? clamp(*a.to) : moved(cursor_, a.motion, a.page_lines);
            } else if constexpr (std::is_same_v<T, A::SelectWord>) {
                // The bounds count only as a pair; with one missing, the word is found around the
                // cursor.
                if (a.from && a.to) {
                    anchor_ = clamp(*a.from);
                    cursor_ = clamp(*a.to);
                    return;
                }
                const std::string_view here = line(cursor_.line);
                std::size_t from = on_boundary(here, cursor_.column), to = from;
                if (to < here.size() && word_byte(here[to])) {
                    while (from > 0 && word_byte(here[from - 1])) --from;
                    while (to < here.size() && word_byte(here[to])) ++to;
                } else {
                    // At the end of the line this returns the same column, so the selection is
                    // empty, even right after a word.
                    to = next_boundary(here, to);  // not in a word: the character under the cursor
                }
                anchor_ = TextPosition{cursor_.line, from};
                cursor_ = {cursor_.line, to};
            } else if constexpr (std::is_same_v<T, A::SelectLine>) {
                if (a.from && a.to) {
                    anchor_ = clamp(*a.from);
                    cursor_ = clamp(*a.to);
                    return;
                }
                anchor_ = TextPosition{cursor_.line, 0};
                cursor_ = {cursor_.line, line(cursor_.line).size()};
            } else if constexpr (std::is_same_v<T, A::SelectAll>) {
                anchor_ = TextPosition{0, 0};
                cursor_ = end();
            } else if constexpr (std::is_same_v<T, A::Click>) {
                cursor_ = clamp(a.at);
                // With the anchor gone, a following Drag starts its selection at the clicked
                // position.
                anchor_.reset();
            } else if constexpr (std::is_same_v<T, A::Drag>) {
                if (!anchor_) anchor_ = cursor_;
                cursor_ = clamp(a.to);
            }
            // Edits and scrolls leave the content as it is.
        },
        action.value);
}

std::optional<std::size_t> TextContent::first_difference(const TextContent& before, const TextContent& after) {
    if (before.lines_ == after.lines_) return std::nullopt;
    const auto& a = *before.lines_;
    const auto& b = *after.lines_;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return i;
    // The shared part matches, so the first difference is the first line only one side has: 5
    // lines grown to 7 give 5.
    if (a.size() != b.size()) return common;
    return std::nullopt;
}

bool operator==(const TextContent& a, const TextContent& b) {
    // `first_changed_` is left out, so contents with different edit histories can be equal. Below,
    // text is compared only where the line pointers differ.
    if (a.cursor_ != b.cursor_ || a.anchor_ != b.anchor_ || a.lines_->size() != b.lines_->size()) return false;
    for (std::size_t i = 0; i < a.lines_->size(); ++i)
        if ((*a.lines_)[i] != (*b.lines_)[i] && *(*a.lines_)[i] != *(*b.lines_)[i]) return false;
    return true;
}

}  // namespace qm::ui
