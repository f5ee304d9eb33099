/*
 * Shapes, draws and hit-tests a multi-line text view whose content belongs to the application:
 * input is turned into actions and published, never applied here to the view's own content. Layout
 * makes one child box per content line, and line numbers index both the content and those
 * children. A rebuild brings the kept highlights in step with the new content, drawing highlights
 * and shapes only as far as the clip needs, and events reuse the same shapes to turn points into
 * text positions. Layout must run first, and the cache in the state links the other steps.
 */
#include "ui/widgets/text_view.hpp"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/state.hpp"
#include "ui/text.hpp"
#include "ui/trim_aware_highlighter.hpp"

namespace qm::ui {

// One line shaped for a width with its highlights, and the map between its UTF-8 bytes and Qt's UTF-16
// positions.
struct LineShape {
    QTextLayout layout;
    std::vector<int> utf16_at;  // the UTF-16 position of every byte offset on a character boundary (else -1)
    float height = 0;

    // Clamps to the end of the line and steps back out of the middle of a character. For "é" the
    // table is {0, -1, 1}, so byte 1 gives position 0 and byte 9 gives 1. The table must not be
    // empty; prepared fills it with one entry more than the line has bytes.
    int to_utf16(std::size_t byte) const {
        byte = std::min(byte, utf16_at.size() - 1);
        while (byte > 0 && utf16_at[byte] < 0) --byte;
        return utf16_at[byte];
    }
    // Takes the first byte whose position is not below the wanted one, so the -1 entries are
    // passed over. A position between the two halves of a surrogate pair lands after the
    // character: with {0, -1, -1, -1, 2}, position 1 gives byte 4. Past the end it gives the
    // line's size.
    std::size_t to_byte(int utf16) const {
        for (std::size_t b = 0; b < utf16_at.size(); ++b)
            if (utf16_at[b] >= utf16) return b;
        return utf16_at.size() - 1;
    }
};

struct TextViewCache {
    // Made once by rebuilt and then kept; later settings reach it through update, not through a
    // new highlighter.
    std::unique_ptr<TextHighlighter> highlighter;
    std::optional<TextContent> shown;                  // the content the highlights below belong to
    // Entry n belongs to line n. The list may be shorter than the content, because lines are
    // highlighted only once drawing gets to them.
    std::vector<std::vector<TextHighlight>> pieces;    // of the lines highlighted so far
    struct Entry {
        std::shared_ptr<const LineShape> shape;
        // The value of the cache's frame counter when the shape was last asked for; draw drops
        // shapes by it.
        std::uint64_t frame = 0;
    };
    // Keyed by text, width and highlights rather than by line number, so equal lines share one
    // shape and a line keeps its shape when lines before it are deleted.
    std::unordered_map<std::string, Entry> shapes;
    std::uint64_t frame = 0;
};

namespace {

constexpr auto MULTI_CLICK = std::chrono::milliseconds(500);
constexpr float MULTI_CLICK_SLOP = 4;

// A byte that cannot lead a sequence counts as one byte, so a walk over the text moves on at least
// one byte each step.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// The line as Qt shapes it: a kept "\r" becomes a zero-width space, so every UTF-16 position stays where it was.
QString prepared(std::string_view line, std::vector<int>& utf16_at) {
    QString s = QString::fromUtf8(line.data(), qsizetype(line.size()));
    s.replace(QChar(u'\r'), QChar(0x200B));
    utf16_at.assign(line.size() + 1, -1);
    int u = 0;
    for (std::size_t b = 0; b < line.size();) {
        utf16_at[b] = u;
        // The min keeps a sequence cut off by the end of the line from stepping past the table.
        const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(line[b])), line.size() - b);
        // Characters of four bytes lie outside the basic plane and take two UTF-16 units; the
        // shorter ones take one. For "a" followed by an emoji the table is {0, 1, -1, -1, -1, 3}.
        u += n == 4 ? 2 : 1;
        b += n;
    }
    // The end of the line needs its own entry, for a caret or a selection that stands after the
    // last character.
    utf16_at[line.size()] = u;
    return s;
}

// Shapes one line without a line feed into as many visual rows as the width needs. All rows get
// the view's line height whatever fonts the highlights use, which is what lets the callers find a
// row by dividing or multiplying by that height.
std::shared_ptr<LineShape> shape_line(std::string_view line, const std::vector<TextHighlight>& pieces, float width,
                                      const TextViewNode& view) {
    auto shape = std::make_shared<LineShape>();
    QTextLayout& layout = shape->layout;
    layout.setFont(QFont(make_font(view.font, view.size), &measure_device()));
    // The text must be set before the highlights are converted, since this call also fills the
    // byte table that to_utf16 reads below.
    layout.setText(prepared(line, shape->utf16_at));
    QList<QTextLayout::FormatRange> formats;
    for (const auto& p : pieces) {
        if (p.end <= p.start) continue;
        QTextLayout::FormatRange range;
        range.start = shape->to_utf16(p.start);
        range.length = shape->to_utf16(p.end) - range.start;
        range.format.setForeground(to_qcolor(p.color));
        if (p.font) range.format.setFont(make_font(*p.font, view.size), QTextCharFormat::FontPropertiesAll);
        formats.push_back(range);
    }
    layout.setFormats(formats);
    QTextOption option;
    // Must break lines as line_node's wrapping does: layout measures the boxes with that node, and
    // a different rule here could draw more rows than the box has room for.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    // A kept line is drawn frame after frame: without the cache, endLayout drops the glyphs and every draw
    // shapes the line again.
    layout.setCacheEnabled(true);
    const float row = view.line_height.to_pixels(view.size);
    float y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(std::max(width, 1.0f));
        // Centres the glyphs in their row: with a row of 20 and an ascent plus descent of 16, the
        // text starts 2 below the row's top.
        l.setPosition(QPointF(0, y + (row - float(l.ascent() + l.descent())) / 2));
        y += row;
    }
    layout.endLayout();
    shape->height = std::max(y, row);
    return shape;
}

// Appends the raw bytes of the width and of each highlight to the text. A line that gets
// highlighted, recoloured or rewrapped therefore has a new key and is shaped anew, while its old
// shape ages out of the cache.
std::string shape_key(std::string_view line, const std::vector<TextHighlight>& pieces, float width) {
    std::string key(line);
    key += '\0';
    auto put = [&](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(width);
    for (const auto& p : pieces) {
        put(p.start), put(p.end), put(p.color.r), put(p.color.g), put(p.color.b), put(p.color.a);
        if (p.font) put(int(p.font->weight) * 4 + int(p.font->style));
    }
    return key;
}

TextNode line_node(const TextViewNode& view, std::string_view line) {
    TextNode t;
    t.content = std::string(line);
    t.size = view.size;
    t.font = view.font;
    t.line_height = view.line_height;
    t.wrapping = Wrapping::WordOrGlyph;
    return t;
}

// Makes the same subtraction as layout, with the same floor of 1, so that shapes wrap at the width
// the boxes were measured for.
float inner_width(const TextViewNode& view, const LayoutNode& node) {
    return std::max(1.0f, node.bounds.width - view.padding.horizontal());
}

// The kept shape of a line with its highlights (shaped now when it is not kept).
std::shared_ptr<const LineShape> shape_of(TextViewCache& cache, const TextViewNode& view, std::size_t index,
                                          float width) {
    static const std::vector<TextHighlight> none;
    // A line the highlighter has not got to yet is shaped plain; once it has highlights its key
    // differs and it is shaped again.
    const auto& pieces = index < cache.pieces.size() ? cache.pieces[index] : none;
    const std::string_view line = view.content.line(index);
    std::string key = shape_key(line, pieces, width);
    auto it = cache.shapes.find(key);
    if (it == cache.shapes.end())
        it = cache.shapes.emplace(std::move(key), TextViewCache::Entry{shape_line(line, pieces, width, view), 0}).first;
    // Marks the shape as used in this frame, also when an event asked for it, which keeps it
    // through the next clean-up in draw.
    it->second.frame = cache.frame;
    return it->second.shape;
}

void highlight_through(TextViewCache& cache, const TextViewNode& view, std::size_t last) {
    if (!cache.highlighter) return;
    last = std::min(last, view.content.line_count() - 1);
    for (std::size_t i = cache.highlighter->current_line(); i <= last; i = cache.highlighter->current_line()) {
        // Cuts or pads the list to exactly i entries, so that the push below puts the result at
        // index i.
        cache.pieces.resize(i);
        cache.pieces.push_back(cache.highlighter->highlight_line(view.content.line(i)));
        if (cache.highlighter->current_line() <= i) break;  // a highlighter that does not move on
    }
}

// How the content changed since the view last saw it: the lines deleted from its front (found by the identity
// of the new first line among the old ones, looked for only when the highlighter can use it), and the first line
// of the new content that differs after them.
struct ContentChange {
    std::size_t dropped = 0;
    std::optional<std::size_t> first_changed;
};
ContentChange change_between(const TextContent& before, const TextContent& after, bool look_for_trim) {
    const TextContent::Line& first = after.line_ref(0);
    if (look_for_trim && before.line_ref(0) != first) {
        for (std::size_t k = 1; k < before.line_count(); ++k) {
            if (before.line_ref(k) != first) continue;
            const std::size_t kept = before.line_count() - k;
            const std::size_t common = std::min(kept, after.line_count());
            for (std::size_t i = 1; i < common; ++i)
                if (before.line_ref(k + i) != after.line_ref(i)) return {k, i};
            return {k, kept != after.line_count() ? std::optional(common) : std::nullopt};
        }
    }
    return {0, TextContent::first_difference(before, after)};
}

// The line child under a y, held on the first and the last line.
std::size_t line_at_y(const LayoutNode& node, float y) {
    const auto& rows = node.children;
    auto it = std::upper_bound(rows.begin(), rows.end(), y, [](float v, const LayoutNode& r) { return v < r.bounds.bottom(); });
    if (it == rows.end()) return rows.empty() ? 0 : rows.size() - 1;
    return std::size_t(it - rows.begin());
}

TextPosition position_in_line(const TextViewNode& view, const LayoutNode& node, TextViewCache& cache, std::size_t index,
                              Point point) {
    if (node.children.empty()) return {};
    const Rect r = node.children[index].bounds;
    const auto shape = shape_of(cache, view, index, inner_width(view, node));
    const QTextLayout& l = shape->layout;
    const float row = view.line_height.to_pixels(view.size);
    // The child box may hold several visual rows; the offset into it picks one. With rows of 20, a
    // point 45 below the box's top is in row 2, and points above or below the box are held on its
    // first or last row.
    const int visual = std::clamp(int(std::floor((point.y - r.y) / row)), 0, std::max(0, l.lineCount() - 1));
    const QTextLine line = l.lineAt(visual);
    if (!line.isValid()) return {index, 0};
    const int u = line.xToCursor(point.x - r.x);
    return {index, shape->to_byte(u)};
}

// Where Up or Down lands from the cursor: the visual row above or below, at the same x.
TextPosition vertical_move(const TextViewNode& view, const LayoutNode& node, TextViewCache& cache, TextPosition from,
                           int direction) {
    if (node.children.empty()) return from;
    const std::size_t index = std::min(from.line, node.children.size() - 1);
    const auto shape = shape_of(cache, view, index, inner_width(view, node));
    const int u = shape->to_utf16(from.column);
    const QTextLine line = shape->layout.lineForTextPosition(u);
    if (!line.isValid()) return from;
    const Rect r = node.children[index].bounds;
    const float x = r.x + float(line.cursorToX(u));
    const float row = view.line_height.to_pixels(view.size);
    // Aims at the middle of the neighbouring row, which may lie in another line's box. For a line
    // at y 100 with rows of 20 and the cursor in its row 1, Up gives 100 + 20 + 10 - 20 = 110, the
    // middle of row 0 of the same line.
    const float y = r.y + float(line.lineNumber()) * row + row / 2 + float(direction) * row;
    // Up from the top row goes to the start of the text and Down from the bottom row to its end,
    // rather than staying put.
    if (y < node.children.front().bounds.y) return {0, 0};
    if (y >= node.children.back().bounds.bottom()) return view.content.end();
    const std::size_t target = line_at_y(node, y);
    return position_in_line(view, node, cache, target, {x, y});
}

TextViewStyle style_of(const TextViewNode& view, const Theme& theme, TextViewStatus status) {
    if (view.style) return view.style(theme, status);
    TextViewStyle s;
    s.placeholder = theme.text.with_alpha(0.5f);
    s.value = theme.text;
    s.selection = theme.primary.with_alpha(0.4f);
    return s;
}

// The state is const while drawing, but the cache behind its pointer may still change. The scratch
// cache is shared by the views on this thread that have none of their own; it never gets a
// highlighter here, so those views are drawn plain.
TextViewCache& cache_of(const TextViewState& state) {
    static thread_local TextViewCache scratch;  // drawn without kept state
    return state.cache ? *state.cache : scratch;
}

}  // namespace

TextViewState Behavior<TextViewNode>::initial_state(const TextViewNode&) {
    TextViewState s;
    s.cache = std::make_shared<TextViewCache>();
    return s;
}

LayoutNode Behavior<TextViewNode>::layout(const TextViewNode& view, const Node& node, const Limits& limits,
                                          LayoutContext& context) {
    const Limits lim = limits.width(view.width);
    const float width = view.width.is_fill() || !std::isfinite(lim.max.width) ? lim.max.width : lim.min.width;
    // A width that is not finite counts as 0, which leaves the floor of 1 for the text to wrap at.
    const float inner = std::max(1.0f, (std::isfinite(width) ? width : 0) - view.padding.horizontal());
    const float row = view.line_height.to_pixels(view.size);
    LayoutNode out;
    float y = view.padding.top;
    if (!view.content.is_empty()) {
        out.children.reserve(view.content.line_count());
        const TextNode look = line_node(view, {});
        for (std::size_t i = 0; i < view.content.line_count(); ++i) {
            // Even an empty line keeps one full row, so the caret has a place and a click can land
            // on it.
            const float h = std::max(row, context.text().line_height(view.content.line_ref(i), look, inner));
            LayoutNode line;
            // Boxes are placed with the view at the origin, while draw and the event code use them
            // in the same coordinates as the cursor.
            line.bounds = {view.padding.left, y, inner, h};
            out.children.push_back(std::move(line));
            y += h;
        }
    } else {
        y += row;  // the placeholder's line
    }
    y += view.padding.bottom;
    const Size size = lim.resolve({view.width, Shrink}, {inner + view.padding.horizontal(), y});
    out.bounds = {0, 0, size.width, size.height};
    out.element = &node;
    return out;
}

// Order matters here: deleted front lines are dropped first, because the changed line is counted
// in the new content, after the deletion. Only then is the highlighter told about settings and the
// change, and last the kept highlights are cut to where it now stands.
void Behavior<TextViewNode>::rebuilt(const TextViewNode& view, TextViewState& state, LayoutNode&) {
    if (!state.cache) state.cache = std::make_shared<TextViewCache>();
    TextViewCache& cache = *state.cache;
    if (!cache.highlighter && view.make_highlighter) cache.highlighter = view.make_highlighter();
    // A view without an action handler is disabled, so it must not keep the caret or go on with a
    // drag.
    if (!view.on_action) state.focused = state.dragging = false;
    if (!cache.highlighter) return;
    auto* trim_aware = dynamic_cast<TrimAwareHighlighter*>(cache.highlighter.get());
    const ContentChange change = cache.shown ? change_between(*cache.shown, view.content, trim_aware != nullptr)
                                             : ContentChange{};
    // A drop is only reported when the highlighter was asked about as trim aware, so the pointer
    // is not null in this branch.
    if (change.dropped > 0) {
        trim_aware->drop_first_lines(change.dropped);
        // Fewer lines may be highlighted than were deleted: with 10 dropped and 4 highlighted,
        // only those 4 are erased.
        const auto gone = static_cast<std::ptrdiff_t>(std::min(change.dropped, cache.pieces.size()));
        cache.pieces.erase(cache.pieces.begin(), cache.pieces.begin() + gone);
    }
    cache.highlighter->update(view.highlight_settings);
    if (change.first_changed) cache.highlighter->change_line(*change.first_changed);
    cache.shown = view.content;
    // Highlights at and after the line the highlighter stands at are out of date;
    // highlight_through makes them again when they are drawn.
    cache.pieces.resize(std::min(cache.pieces.size(), cache.highlighter->current_line()));
}

void Behavior<TextViewNode>::draw(const TextViewNode& view, DrawContext& context, const LayoutNode& node) {
    const TextViewState* kept = context.state_of<TextViewState>();
    const TextViewState idle;
    const TextViewState& state = kept ? *kept : idle;
    TextViewCache& cache = cache_of(state);
    // Has to come before the first shape_of call, so that shapes used now carry this frame's
    // number.
    ++cache.frame;

    const auto cursor = context.cursor();
    TextViewStatus status = TextViewStatus::Active;
    if (!view.on_action) status = TextViewStatus::Disabled;
    else if (state.focused) status = TextViewStatus::Focused;
    else if (cursor && node.bounds.contains(*cursor)) status = TextViewStatus::Hovered;
    const TextViewStyle style = style_of(view, context.theme(), status);
    context.fill_quad(node.bounds, style.background, style.border);

    QPainter& painter = context.painter();
    Rect clip = node.bounds;
    // Only the vertical extent of the clip is used, to pick the lines worth highlighting and
    // shaping. In a long text that is scrolled, the rest cost nothing here.
    if (painter.hasClipping()) {
        const QRectF c = painter.clipBoundingRect();
        const float top = std::max(clip.y, float(c.top())), bottom = std::min(clip.bottom(), float(c.bottom()));
        clip.y = top;
        clip.height = std::max(0.0f, bottom - top);
    }
    const float width = inner_width(view, node);
    const float row = view.line_height.to_pixels(view.size);

    if (view.content.is_empty()) {
        if (!view.placeholder.empty()) {
            std::vector<int> unused;
            const std::string& p = view.placeholder;
            // Shaped afresh on each draw and not kept, with one highlight over the whole text to
            // give it the placeholder's colour.
            const auto shape = shape_line(p, {{0, p.size(), style.placeholder, std::nullopt}}, width, view);
            painter.setPen(to_qcolor(style.placeholder));
            shape->layout.draw(&painter, QPointF(node.bounds.x + view.padding.left, node.bounds.y + view.padding.top));
        }
        if (state.focused) {
            painter.fillRect(QRectF(node.bounds.x + view.padding.left, node.bounds.y + view.padding.top, 1, row),
                             to_qcolor(style.value));
        }
        return;
    }
    // Nothing is visible, so neither highlighting nor the clean-up of shapes runs.
    if (node.children.empty() || clip.height <= 0) return;
    const std::size_t first = line_at_y(node, clip.y);
    std::size_t last = line_at_y(node, clip.bottom());
    // Must run before the loop, or the lines would be shaped without their highlights and then
    // again with them in a later frame.
    if (cache.shown && cache.highlighter) highlight_through(cache, view, last);

    const auto selection = view.content.selection();
    const QColor selection_color = to_qcolor(style.selection);
    painter.setPen(to_qcolor(style.value));
    for (std::size_t i = first; i <= last && i < node.children.size(); ++i) {
        const Rect r = node.children[i].bounds;
        const auto shape = shape_of(cache, view, i, width);
        const QPointF at(r.x, r.y);
        QVector<QTextLayout::FormatRange> selected;
        if (selection && selection->first.line <= i && i <= selection->second.line) {
            const std::size_t from = i == selection->first.line ? selection->first.column : 0;
            const bool through_end = i != selection->second.line;
            const std::size_t to = through_end ? view.content.line(i).size() : selection->second.column;
            QTextLayout::FormatRange range;
            range.start = shape->to_utf16(from);
            range.length = shape->to_utf16(to) - range.start;
            range.format.setBackground(selection_color);
            if (range.length > 0) selected.push_back(range);
            if (through_end) {  // the line feed is selected too: a thin band after the text
                // The band goes on the last visual row of a wrapped line, where the line feed
                // stands. It is also what makes an empty line inside a selection visible.
                const QTextLine l = shape->layout.lineAt(shape->layout.lineCount() - 1);
                painter.fillRect(QRectF(r.x + float(l.naturalTextWidth()), r.y + float(l.lineNumber()) * row, 4, row),
                                 selection_color);
            }
        }
        shape->layout.draw(&painter, at, selected);
        if (state.focused && view.content.cursor().line == i) {
            const int u = shape->to_utf16(view.content.cursor().column);
            const QTextLine l = shape->layout.lineForTextPosition(u);
            if (l.isValid())
                painter.fillRect(QRectF(r.x + float(l.cursorToX(u)), r.y + float(l.lineNumber()) * row, 1, row),
                                 to_qcolor(style.value));
        }
    }
    // Lines no frame drew lately are let go.
    if (cache.shapes.size() > 4 * (last - first + 1) + 64)
        std::erase_if(cache.shapes, [&](const auto& e) { return e.second.frame + 1 < cache.frame; });
}

namespace text_lines {

// Named keys are settled before any text is looked at, so Enter or Tab give their edit even if the
// event carries text as well; Space breaks out and is inserted as text. An empty binding means the
// key has no default.
TextBinding default_binding(const KeyEvent& key) {
    using A = TextAction;
    using M = A::Motion;
    const Modifiers m = key.modifiers;
    auto motion = [&](M mo) -> TextBinding {
        // The target is left empty; on_event fills it for Up and Down, which depend on the wrapped
        // rows.
        if (m.shift) return {A{A::Select{mo, 0, std::nullopt}}};
        return {A{A::Move{mo, 0, std::nullopt}}};
    };
    switch (key.key) {
        case NamedKey::Left: return motion(m.ctrl ? M::WordLeft : M::Left);
        case NamedKey::Right: return motion(m.ctrl ? M::WordRight : M::Right);
        case NamedKey::Up: return motion(M::Up);
        case NamedKey::Down: return motion(M::Down);
        case NamedKey::Home: return motion(m.ctrl ? M::DocumentStart : M::LineStart);
        case NamedKey::End: return motion(m.ctrl ? M::DocumentEnd : M::LineEnd);
        case NamedKey::PageUp: return motion(M::PageUp);
        case NamedKey::PageDown: return motion(M::PageDown);
        case NamedKey::Escape: return {TextBinding::Unfocus{}};
        case NamedKey::Enter: return {A{A::Edit{A::Edit::Kind::Enter, {}}}};
        case NamedKey::Backspace: return {A{A::Edit{A::Edit::Kind::Backspace, {}}}};
        case NamedKey::Delete: return {A{A::Edit{A::Edit::Kind::Delete, {}}}};
        case NamedKey::Tab: return {A{A::Edit{m.shift ? A::Edit::Kind::Unindent : A::Edit::Kind::Indent, {}}}};
        case NamedKey::Space:
        case NamedKey::None: break;
    }
    // Ctrl together with Alt goes on to the text below, since some keyboard layouts type
    // characters with that pair. Ctrl with any other letter ends in an empty binding and inserts
    // nothing.
    if (m.ctrl && !m.alt) {
        switch (key.character) {
            case 'a': return {A{A::SelectAll{}}};
            case 'c': return {TextBinding::Copy{}};
            case 'x': return {A{A::Edit{A::Edit::Kind::Delete, {}}}};  // the cut's edit; its copy is dropped with it
            case 'v': return {A{A::Edit{A::Edit::Kind::Paste, {}}}};
            default: return {};
        }
    }
    if (!key.text.empty()) return {A{A::Edit{A::Edit::Kind::Insert, key.text}}};
    return {};
}

// Adds up the lines split at each line feed, with at least one row for each. An empty text
// measures one row and "a\n" two, as the part after the last line feed counts too.
float measure_height(std::string_view text, float width, const Font& font, float size, LineHeight line_height) {
    TextViewNode view;
    view.font = font;
    view.size = size;
    view.line_height = line_height;
    float height = 0;
    for (;;) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A front trim of a busy log measures a thousand lines at once: most take one row and need no shaping.
        if (fits_one_row(line, font, size, width)) height += line_height.to_pixels(size);
        else height += shape_line(line, {}, width, view)->height;
        if (nl == std::string_view::npos) return height;
        text.remove_prefix(nl + 1);
    }
}

// Works without a kept state: the line is shaped plain in a cache that lives for this call only.
TextPosition position_at(const TextViewNode& view, const LayoutNode& node, Point point) {
    TextViewCache scratch;
    if (node.children.empty()) return {};
    return position_in_line(view, node, scratch, line_at_y(node, point.y), point);
}

}  // namespace text_lines

EventStatus Behavior<TextViewNode>::on_event(const TextViewNode& view, TextViewState& state, LayoutNode& node,
                                             const Event& event, std::optional<Point> cursor, Shell& shell) {
    if (!view.on_action) return EventStatus::Ignored;
    using A = TextAction;
    TextViewCache& cache = cache_of(state);
    auto send = [&](A action) {
        shell.publish(view.on_action(std::move(action)));
        shell.request_redraw();
    };
    if (const auto* p = std::get_if<MousePressed>(&event); p && p->button == MouseButton::Left) {
        // The press is ignored rather than captured, so that whatever lies under the pointer can
        // still take it while this view gives up the focus.
        if (!cursor || !node.bounds.contains(*cursor)) {
            if (state.focused) shell.request_redraw();
            state.focused = state.dragging = false;
            return EventStatus::Ignored;
        }
        const bool again = state.clicks > 0 && shell.now() - state.last_click < MULTI_CLICK &&
                           std::abs(cursor->x - state.last_click_at.x) <= MULTI_CLICK_SLOP &&
                           std::abs(cursor->y - state.last_click_at.y) <= MULTI_CLICK_SLOP;
        // Counts 1, 2, 3 and then 1 again, so a fourth quick click places the caret anew. A click
        // that comes too late or more than 4 away on either axis starts over at 1.
        state.clicks = again ? state.clicks % 3 + 1 : 1;
        state.last_click = shell.now();
        state.last_click_at = *cursor;
        state.focused = true;
        state.focused_at = shell.now();
        const TextPosition at = node.children.empty() ? TextPosition{}
                                                      : position_in_line(view, node, cache, line_at_y(node, cursor->y), *cursor);
        if (state.clicks == 1) {
            // Only a single click starts a drag; moving the pointer after a double or triple click
            // leaves the word or line selected.
            state.dragging = true;
            send(A{A::Click{at}});
        } else {
            // The click and the selection are tried on a copy to learn the range they give, and
            // the action then carries that range. The view's own content stays as the application
            // set it.
            TextContent probe = view.content;
            probe.apply(A{A::Click{at}});
            if (state.clicks == 2) probe.apply(A{A::SelectWord{}});
            else probe.apply(A{A::SelectLine{}});
            const TextPosition from = probe.anchor().value_or(at), to = probe.cursor();
            if (state.clicks == 2) send(A{A::SelectWord{from, to}});
            else send(A{A::SelectLine{from, to}});
        }
        return EventStatus::Captured;
    }
    // While dragging, moves are captured even when the cursor is unknown, and positions outside
    // the view are held on the nearest line.
    if (std::holds_alternative<MouseMoved>(event) && state.dragging) {
        if (cursor && !node.children.empty())
            send(A{A::Drag{position_in_line(view, node, cache, line_at_y(node, cursor->y), *cursor)}});
        return EventStatus::Captured;
    }
    if (const auto* r = std::get_if<MouseReleased>(&event); r && r->button == MouseButton::Left && state.dragging) {
        state.dragging = false;
        return EventStatus::Captured;
    }
    // Ends only the drag: the release may never arrive once the window has lost the focus. The
    // view's own focus is kept, and the event still counts as ignored.
    if (std::holds_alternative<WindowUnfocused>(event)) state.dragging = false;
    const auto* key = std::get_if<KeyPressed>(&event);
    if (!key || !state.focused) return EventStatus::Ignored;
    TextBinding binding = text_lines::default_binding(key->key);
    // Up and Down go by the rows the view shows, so they are resolved here.
    if (auto* action = std::get_if<A>(&binding.value)) {
        auto resolve = [&](auto& a) {
            // The vertical target depends on wrapping, which the content does not know. Other
            // motions are sent without a target.
            if (a.motion == A::Motion::Up || a.motion == A::Motion::Down)
                a.to = vertical_move(view, node, cache, view.content.cursor(), a.motion == A::Motion::Up ? -1 : 1);
        };
        if (auto* mv = std::get_if<A::Move>(&action->value)) resolve(*mv);
        if (auto* sel = std::get_if<A::Select>(&action->value)) resolve(*sel);
    }
    // The application's hook runs last, so it sees the default with its target filled in and may
    // replace it with something else.
    if (view.key_binding) binding = view.key_binding(key->key, binding);
    std::visit(
        [&](auto& b) {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, A>) {
                send(std::move(b));
            } else if constexpr (std::is_same_v<T, Message>) {
                shell.publish(std::move(b));
            } else if constexpr (std::is_same_v<T, TextBinding::Copy>) {
                if (shell.clipboard() && view.content.selection()) shell.clipboard()->write(view.content.selected_text());
            } else if constexpr (std::is_same_v<T, TextBinding::Unfocus>) {
                state.focused = false;
                shell.request_redraw();
            }
        },
        binding.value);
    // A focused view captures each key press, also one whose binding is empty or whose copy had no
    // selection.
    return EventStatus::Captured;
}

std::optional<CursorShape> Behavior<TextViewNode>::interaction(const TextViewNode& view, const TextViewState&,
                                                               const LayoutNode&, Point) {
    if (!view.on_action) return std::nullopt;
    return CursorShape::IBeam;
}

// Uses the same two conditions under which on_event captures a left press, so the two must change
// together.
bool Behavior<TextViewNode>::takes_press(const TextViewNode& view, const LayoutNode& node, Point point) {
    return view.on_action && node.bounds.contains(point);
}

}  // namespace qm::ui
