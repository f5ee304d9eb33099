/*
 * Edits one line of text held by the caller: events move a caret and an anchor, and an edit
 * publishes the whole new value instead of storing it. Both positions are grapheme indices, not
 * bytes, and are clamped to the current value before use, since the value may change between
 * events. Drawing and hit-testing share the caret offsets and the scroll derived from them, so a
 * click lands where the text is shown. A secure field shows one bullet per grapheme, which keeps
 * the indices the same for the shown and the real text.
 */
#include "ui/widgets/text_input.hpp"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/state.hpp"
#include "ui/text.hpp"

namespace qm::ui {
namespace text_field {
namespace {

constexpr std::string_view BULLET = "•";
constexpr auto MULTI_CLICK = std::chrono::milliseconds(500);

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Grapheme view of a value for one operation. It holds a reference, so the string must outlive it.
// The boundaries start with 0 and end with the byte length, so there is one more of them than
// graphemes and an empty value has a count of 0.
struct Text {
    const std::string& value;
    std::vector<std::size_t> at;  // grapheme boundaries

    explicit Text(const std::string& v) : value(v), at(boundaries(v)) {}
    std::size_t count() const { return at.size() - 1; }
    std::string_view grapheme(std::size_t i) const { return std::string_view(value).substr(at[i], at[i + 1] - at[i]); }
    std::string_view slice(std::size_t lo, std::size_t hi) const {
        return std::string_view(value).substr(at[lo], at[hi] - at[lo]);
    }
    bool is_word(std::size_t i) const {
        QString g = qstr(grapheme(i));
        // The first UTF-16 unit decides, so a letter followed by a combining mark counts as a
        // letter.
        return !g.isEmpty() && (g.at(0).isLetterOrNumber() || g.at(0) == u'_');
    }
    // Skips what is not a word, then the word itself: in "foo bar " it goes from 8 over the space
    // to 7 and on to 4.
    std::size_t previous_word(std::size_t i) const {
        while (i > 0 && !is_word(i - 1)) --i;
        while (i > 0 && is_word(i - 1)) --i;
        return i;
    }
    // Stops at the end of a word, not at the start of the next: in "foo bar" it goes from 0 to 3,
    // and from 3 to 7.
    std::size_t next_word(std::size_t i) const {
        while (i < count() && !is_word(i)) ++i;
        while (i < count() && is_word(i)) ++i;
        return i;
    }
};

std::size_t grapheme_count(std::string_view s) { return boundaries(s).size() - 1; }

// Control characters (a pasted line break among them) have no place in a one-line field.
std::string printable(std::string_view s) {
    std::string out;
    // The cast matters where char is signed: without it the bytes of multi-byte UTF-8 characters
    // would be negative and be dropped as controls.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out;
}

// The field's text shaped as a plain text of its font, size and line height: the same glyphs at the same size
// (a font handed to the painter would be sized by the painter's device instead).
Paragraph shaped(const TextInputNode& input, std::string content) {
    TextNode text;
    text.content = std::move(content);
    text.size = input.text_size();
    text.font = input.font;
    text.line_height = input.line_height;
    // Neither wrapped nor bounded in width: text longer than the field stays on one line, which is
    // shifted and clipped instead.
    text.wrapping = Wrapping::None;
    return Paragraph(text, UNBOUNDED);
}

Rect text_area(const TextInputNode& input, const LayoutNode& node) {
    const Rect b = node.bounds;
    return {b.x + input.padding.left, b.y + input.padding.top, std::max(0.0f, b.width - input.padding.horizontal()),
            std::max(0.0f, b.height - input.padding.vertical())};
}

// The x of every caret position in the shown text (shaped as `text`), from its start.
std::vector<float> caret_offsets(const TextInputNode& input, const Paragraph& text) {
    const std::string shown = displayed(input);
    const auto at = boundaries(shown);
    std::vector<float> xs;
    xs.reserve(at.size());
    // Boundaries are byte offsets while the paragraph is asked in UTF-16 units, so each prefix is
    // converted to count them: "é" is two bytes but one unit. The result has at least one entry,
    // as an empty text still has boundary 0.
    for (std::size_t b : at) xs.push_back(text.cursor_x(int(qstr(std::string_view(shown).substr(0, b)).size())));
    return xs;
}

std::vector<float> caret_offsets(const TextInputNode& input) { return caret_offsets(input, shaped(input, displayed(input))); }

// How far the text is shifted left so that the caret stays inside the field.
float scroll_of(const std::vector<float>& xs, std::size_t cursor, float width) {
    const float x = xs[std::min(cursor, xs.size() - 1)];
    // The shift is not stored but derived from the caret each time. In a field 200 wide, a caret
    // at 250 gives 250 - 200 + 1 = 51 and so appears at 199, its one pixel still inside.
    return x > width - 1 ? x - width + 1 : 0;
}

// Finds the caret position nearest to the point: with offsets 0, 10 and 20, x = 14 gives 1. A tie
// goes to the earlier one. The scroll is added only when focused, just as in drawing.
std::size_t position_at(const TextInputNode& input, const TextInputState& state, const LayoutNode& node, Point p) {
    const auto xs = caret_offsets(input);
    const Rect area = text_area(input, node);
    const float x = p.x - area.x + (state.focused ? scroll_of(xs, state.cursor, area.width) : 0);
    std::size_t best = 0;
    for (std::size_t i = 1; i < xs.size(); ++i)
        if (std::abs(xs[i] - x) < std::abs(xs[best] - x)) best = i;
    return best;
}

void restart_blink(TextInputState& state, Clock::time_point now) { state.focused_at = now; }

// Replaces the selection (or inserts at the caret) and publishes the new value.
void replace_selection(const TextInputNode& input, TextInputState& state, const Text& text, std::string_view with,
                       Shell& shell) {
    // Both ends index the boundaries, so the state must have been clamped to this value. Replacing
    // 1 to 4 of "hello" with "a" gives "hao" and the caret at 1 + 1 = 2.
    const std::size_t lo = std::min(state.cursor, state.anchor), hi = std::max(state.cursor, state.anchor);
    std::string value = text.value.substr(0, text.at[lo]);
    value += with;
    value += text.value.substr(text.at[hi]);
    // The caret is already placed for the new value, which the field shows only once the caller
    // hands it back.
    state.cursor = state.anchor = lo + grapheme_count(with);
    if (value != text.value) shell.publish(input.on_input(std::move(value)));
}

// Leaving the anchor behind is what makes or grows a selection.
void move_to(TextInputState& state, std::size_t position, bool extend) {
    state.cursor = position;
    if (!extend) state.anchor = position;
}

// Runs for a focused field with a clamped state. Shortcuts come first, then named keys, then typed
// text. Nearly every key is captured even when it changes nothing, so typing does not set off
// something elsewhere; Tab and the vertical arrows are the exception.
EventStatus on_key(const TextInputNode& input, TextInputState& state, const KeyEvent& key, Shell& shell) {
    const Text text(input.value);
    const std::size_t n = text.count();
    const bool command = key.modifiers.ctrl;
    const bool shift = key.modifiers.shift;
    const std::size_t lo = std::min(state.cursor, state.anchor), hi = std::max(state.cursor, state.anchor);
    // Restarting the blink shows the caret at once after a key, instead of leaving it in a dark
    // phase.
    restart_blink(state, shell.now());
    shell.request_redraw();

    if (command && key.character) {
        switch (key.character) {
            case 'a': state.anchor = 0; state.cursor = n; return EventStatus::Captured;
            case 'c':
                // A secure field never gives its text to the clipboard, yet the key still counts
                // as handled.
                if (!input.secure && lo != hi && shell.clipboard()) shell.clipboard()->write(std::string(text.slice(lo, hi)));
                return EventStatus::Captured;
            case 'x':
                // Cutting from a secure field does not delete either, as the text would be lost
                // without a copy.
                if (!input.secure && lo != hi) {
                    if (shell.clipboard()) shell.clipboard()->write(std::string(text.slice(lo, hi)));
                    replace_selection(input, state, text, "", shell);
                }
                return EventStatus::Captured;
            case 'v':
                if (shell.clipboard()) {
                    const std::string pasted = printable(shell.clipboard()->read());
                    // With nothing printable to paste, a selection is still removed; without one
                    // there is nothing to do.
                    if (!pasted.empty() || lo != hi) replace_selection(input, state, text, pasted, shell);
                }
                return EventStatus::Captured;
            // Other characters go on to the named keys below, but are not typed while Ctrl is
            // held.
            default: break;
        }
    }
    // A secure field is one word: jumping by words goes to its ends.
    auto word_left = [&](std::size_t i) { return input.secure ? 0 : text.previous_word(i); };
    auto word_right = [&](std::size_t i) { return input.secure ? n : text.next_word(i); };
    switch (key.key) {
        case NamedKey::Enter:
            if (input.on_submit) shell.publish(*input.on_submit);
            return EventStatus::Captured;
        case NamedKey::Backspace:
            // With no selection, the anchor is moved to select what is to go, and the common
            // replacement removes it. In "foo bar" with the caret at 7, Ctrl moves the anchor to 4
            // and "foo " remains.
            if (lo == hi) {
                if (state.cursor == 0) return EventStatus::Captured;
                state.anchor = command ? word_left(state.cursor) : state.cursor - 1;
            }
            replace_selection(input, state, text, "", shell);
            return EventStatus::Captured;
        case NamedKey::Delete:
            // The same forwards: the anchor goes to the next grapheme or the end of the word.
            if (lo == hi) {
                if (state.cursor >= n) return EventStatus::Captured;
                state.anchor = command ? word_right(state.cursor) : state.cursor + 1;
            }
            replace_selection(input, state, text, "", shell);
            return EventStatus::Captured;
        case NamedKey::Left:
            // Without Shift, a plain arrow on a selection only collapses it to the edge on that
            // side; the caret does not go a step further.
            if (command) move_to(state, word_left(state.cursor), shift);
            else if (!shift && lo != hi) move_to(state, lo, false);
            else move_to(state, state.cursor > 0 ? state.cursor - 1 : 0, shift);
            return EventStatus::Captured;
        case NamedKey::Right:
            // Mirrors the left arrow, with the end of the text as the limit.
            if (command) move_to(state, word_right(state.cursor), shift);
            else if (!shift && lo != hi) move_to(state, hi, false);
            else move_to(state, std::min(state.cursor + 1, n), shift);
            return EventStatus::Captured;
        case NamedKey::Home: move_to(state, 0, shift); return EventStatus::Captured;
        case NamedKey::End: move_to(state, n, shift); return EventStatus::Captured;
        case NamedKey::Escape: unfocus(state); return EventStatus::Captured;
        // Tab and the vertical arrows belong to whoever moves the focus.
        case NamedKey::Tab:
        case NamedKey::Up:
        case NamedKey::Down: return EventStatus::Ignored;
        default: break;
    }
    // Text arriving with Ctrl, Alt or the logo key belongs to a shortcut and is not inserted.
    if (!command && !key.modifiers.alt && !key.modifiers.logo) {
        const std::string typed = printable(key.text);
        if (!typed.empty()) replace_selection(input, state, text, typed, shell);
    }
    return EventStatus::Captured;
}

}  // namespace

// Byte offsets of the grapheme boundaries, from 0 to the text's length: "aé" gives 0, 1, 3. Empty
// text gives just 0.
std::vector<std::size_t> boundaries(std::string_view text) {
    std::vector<std::size_t> out{0};
    if (text.empty()) return out;
    const QString q = qstr(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, q);
    // Map UTF-16 positions back to UTF-8 byte offsets as we go.
    qsizetype utf16 = 0;
    std::size_t bytes = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        // Encoding each piece again gives its length in bytes, as the finder counts in UTF-16
        // units.
        bytes += std::size_t(q.mid(utf16, next - utf16).toUtf8().size());
        utf16 = next;
        out.push_back(bytes);
    }
    // Bytes that are not UTF-8 were read as replacement characters of another length: step byte by byte.
    if (out.back() != text.size()) {
        // A lone byte 0xFF is read as a character that takes three bytes, so the sum is 3 instead
        // of 1 and the result becomes 0, 1. The last entry must equal the byte length, or slices
        // would be cut in the wrong places.
        out.resize(text.size() + 1);
        for (std::size_t i = 0; i <= text.size(); ++i) out[i] = i;
    }
    return out;
}

std::string displayed(const TextInputNode& input) {
    if (!input.secure) return input.value;
    std::string out;
    for (std::size_t i = grapheme_count(input.value); i > 0; --i) out += BULLET;
    return out;
}

// Needed whenever the value may have become shorter than the kept positions, which otherwise would
// index past the boundaries.
void clamp(TextInputState& state, const TextInputNode& input) {
    const std::size_t n = grapheme_count(input.value);
    state.cursor = std::min(state.cursor, n);
    state.anchor = std::min(state.anchor, n);
}

// Puts the caret at the end with nothing selected, and starts the blink in its visible phase.
void focus(TextInputState& state, const TextInputNode& input, Clock::time_point now) {
    state.focused = true;
    state.cursor = state.anchor = grapheme_count(input.value);
    state.focused_at = now;
}

void unfocus(TextInputState& state) {
    state.focused = false;
    state.dragging = false;
    // Drops the selection but keeps the caret where it was.
    state.anchor = state.cursor;
}

TextInputStatus status(const TextInputNode& input, const TextInputState& state, const LayoutNode& node,
                       std::optional<Point> cursor) {
    const bool hovered = cursor && node.bounds.contains(*cursor);
    // The order sets the precedence: a field without an input handler is disabled even if its
    // state says focused, and focus outranks hover.
    if (!input.on_input) return {TextInputStatus::Kind::Disabled, hovered};
    if (state.focused) return {TextInputStatus::Kind::Focused, hovered};
    if (hovered) return {TextInputStatus::Kind::Hovered, true};
    return {TextInputStatus::Kind::Active, false};
}

}  // namespace text_field

// The field's editing helpers above, for its behaviour below.
using namespace text_field;

TextInputStyle default_text_input_style(const Theme& theme, TextInputStatus status) {
    TextInputStyle s;
    s.background = theme.background;
    s.border = {Color::rgba(theme.text.r, theme.text.g, theme.text.b, 0.3f), 1, 2};
    s.icon = theme.text.with_alpha(0.6f);
    s.placeholder = theme.text.with_alpha(0.4f);
    s.value = theme.text;
    s.selection = theme.primary.with_alpha(0.4f);
    switch (status.kind) {
        case TextInputStatus::Kind::Active: break;
        case TextInputStatus::Kind::Hovered: s.border.color = theme.text.with_alpha(0.5f); break;
        case TextInputStatus::Kind::Focused: s.border.color = theme.primary; break;
        case TextInputStatus::Kind::Disabled:
            s.background = theme.text.with_alpha(0.05f);
            s.value = theme.text.with_alpha(0.5f);
            break;
    }
    return s;
}

LayoutNode Behavior<TextInputNode>::layout(const TextInputNode& input, const Node& node, const Limits& limits,
                                           LayoutContext&) {
    const Limits lim = limits.width(node.sizing.width);
    // The content asks for one line and the padding only, so the length of the text never changes
    // the field's size.
    const float height = input.line_height.to_pixels(input.text_size()) + input.padding.vertical();
    return leaf(node, lim.resolve(node.sizing, {input.padding.horizontal(), height}));
}

void Behavior<TextInputNode>::rebuilt(const TextInputNode& input, TextInputState& state, LayoutNode&) {
    // A rebuild may have taken the input handler away; a disabled field must not keep the focus or
    // a drag.
    if (!input.on_input) unfocus(state);
    clamp(state, input);
}

std::optional<CursorShape> Behavior<TextInputNode>::interaction(const TextInputNode& input, const TextInputState&,
                                                                const LayoutNode&, Point) {
    if (!input.on_input) return std::nullopt;
    return CursorShape::IBeam;
}

bool Behavior<TextInputNode>::takes_press(const TextInputNode& input, const LayoutNode& node, Point point) {
    return input.on_input && node.bounds.contains(point);
}

EventStatus Behavior<TextInputNode>::on_event(const TextInputNode& input, TextInputState& state, LayoutNode& node,
                                              const Event& event, std::optional<Point> cursor, Shell& shell) {
    if (!input.on_input) {
        if (state.focused) unfocus(state);
        return EventStatus::Ignored;
    }
    // Everything below indexes the current value with these positions.
    clamp(state, input);
    if (const auto* press = std::get_if<MousePressed>(&event)) {
        if (press->button != MouseButton::Left) return EventStatus::Ignored;
        const bool over = cursor && node.bounds.contains(*cursor);
        if (!over) {
            if (state.focused) {
                // The press is not captured, so what lies under it can still react.
                unfocus(state);
                shell.request_redraw();
            }
            return EventStatus::Ignored;
        }
        const Point p = *cursor;
        const bool again = state.clicks > 0 && shell.now() - state.last_click < MULTI_CLICK &&
                           std::abs(p.x - state.last_click_at.x) < 4 && std::abs(p.y - state.last_click_at.y) < 4;
        // Counts 1, 2, 3 and then 1 again, since 3 % 3 + 1 = 1. A press too late or 4 px or more
        // away starts over at 1.
        state.clicks = again ? state.clicks % 3 + 1 : 1;
        state.last_click = shell.now();
        state.last_click_at = p;
        // Must come before the focus is set: an unfocused field is drawn unscrolled, and setting
        // it first would add a shift that is not on screen yet.
        const std::size_t at = position_at(input, state, node, p);  // where the text is drawn now
        state.focused = true;
        restart_blink(state, shell.now());
        const text_field::Text text(input.value);  // not the builder of the same name
        if (state.clicks == 1) {
            state.cursor = state.anchor = at;
            state.dragging = true;
        } else if (state.clicks == 2 && !input.secure) {
            std::size_t lo = at, hi = at;
            // The grapheme after the caret position decides between word and non-word, or the last
            // one at the end of the text. The selection then grows both ways over the same kind:
            // in "foo bar", 5 selects 4 to 7, and 3 only the space.
            const bool word = at < text.count() ? text.is_word(at) : at > 0 && text.is_word(at - 1);
            auto same = [&](std::size_t i) { return text.is_word(i) == word; };
            while (lo > 0 && same(lo - 1)) --lo;
            while (hi < text.count() && same(hi)) ++hi;
            state.anchor = lo;
            state.cursor = hi;
        } else {
            // A third click selects everything, as does a second one in a secure field, where word
            // limits would give away the content.
            state.anchor = 0;
            state.cursor = text.count();
        }
        shell.request_redraw();
        return EventStatus::Captured;
    }
    if (const auto* move = std::get_if<MouseMoved>(&event)) {
        if (!state.dragging || !state.focused) return EventStatus::Ignored;
        (void)move;
        // When the pointer's place is unknown the selection stays, but the drag goes on.
        if (cursor) {
            // Only the caret follows; the anchor stays at the press.
            state.cursor = position_at(input, state, node, *cursor);
            shell.request_redraw();
        }
        return EventStatus::Captured;
    }
    if (const auto* release = std::get_if<MouseReleased>(&event)) {
        if (release->button == MouseButton::Left) state.dragging = false;
        return EventStatus::Ignored;
    }
    if (const auto* key = std::get_if<KeyPressed>(&event)) {
        if (!state.focused) return EventStatus::Ignored;
        return on_key(input, state, key->key, shell);
    }
    if (const auto* key = std::get_if<KeyReleased>(&event)) {
        if (!state.focused) return EventStatus::Ignored;
        const NamedKey k = key->key.key;
        // Matches the keys on_key leaves alone, so press and release of a key go to the same side.
        return k == NamedKey::Tab || k == NamedKey::Up || k == NamedKey::Down ? EventStatus::Ignored : EventStatus::Captured;
    }
    // Only the drag ends; the focus and the selection are kept.
    if (std::holds_alternative<WindowUnfocused>(event)) state.dragging = false;
    return EventStatus::Ignored;
}

void Behavior<TextInputNode>::draw(const TextInputNode& input, DrawContext& context, const LayoutNode& node) {
    // Stands in when no state is kept for the node: unfocused, with no caret or selection.
    static const TextInputState idle;
    const TextInputState* state = context.state_of<TextInputState>();
    const TextInputState& s = state ? *state : idle;
    const TextInputStatus st = status(input, s, node, context.cursor());
    const TextInputStyle style = input.style ? input.style(context.theme(), st) : default_text_input_style(context.theme(), st);
    context.fill_quad(node.bounds, style.background, style.border);

    const Rect area = text_area(input, node);
    // The box is already painted; padding that leaves no room only drops the text.
    if (area.width <= 0 || area.height <= 0) return;
    QPainter& p = context.painter();
    p.save();
    p.setClipRect(QRectF(area.x, area.y, area.width, area.height), Qt::IntersectClip);
    const float line = input.line_height.to_pixels(input.text_size());
    const float top = area.y + (area.height - line) / 2;
    // One line box of the field's line height, the glyphs in its middle, as a plain text draws them.
    auto draw_line = [&](const Paragraph& text, float x, Color color) {
        text.draw(p, {x, top, text.size().width, line}, Align::Start, Align::Start, to_qcolor(color));
    };

    if (input.value.empty() && !input.placeholder.empty())
        draw_line(shaped(input, input.placeholder), area.x, style.placeholder);
    const Paragraph shown = shaped(input, displayed(input));
    // Measured on the paragraph about to be drawn, which saves shaping it a second time.
    const auto xs = caret_offsets(input, shown);
    // The state is read-only here, so the positions are limited in local copies.
    const std::size_t cursor = std::min(s.cursor, xs.size() - 1), anchor = std::min(s.anchor, xs.size() - 1);
    const float shift = s.focused ? scroll_of(xs, cursor, area.width) : 0;
    const float x0 = area.x - shift;
    // Painted before the text, so the glyphs stay on top of the highlight.
    if (s.focused && cursor != anchor) {
        const float a = xs[std::min(cursor, anchor)], b = xs[std::max(cursor, anchor)];
        p.fillRect(QRectF(x0 + a, top, b - a, line), to_qcolor(style.selection));
    }
    if (!input.value.empty()) draw_line(shown, x0, style.value);
    const auto since = context.now() - s.focused_at;
    // Whole blink periods since the last restart: the caret shows in periods 0, 2, 4 and is dark
    // in 1, 3, 5.
    const bool caret_on = (since / BLINK) % 2 == 0;
    // A selection takes the caret's place, so just one of the two is painted.
    if (s.focused && cursor == anchor && caret_on)
        p.fillRect(QRectF(std::round(x0 + xs[cursor]), top, 1, line), to_qcolor(style.value));
    p.restore();
}

}  // namespace qm::ui
