/*
 * Layout shapes the placeholder and the options once and stores them in the field's node, the
 * options as children in list order; the field and the menu then draw them by index. Presses on
 * the field toggle the open flag in the state, which the menu's events clear again. The menu has
 * no layout node: its rectangle is computed from the field's bounds and passed to the event and
 * drawing functions. These share row_height, so the row that is hit is the row that is painted.
 */
#include "ui/widgets/pick_list.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/state.hpp"
#include "ui/text.hpp"

namespace qm::ui {
namespace pick {
namespace {

void draw_label(DrawContext& context, const std::shared_ptr<const Paragraph>& paragraph, Rect box, Color color) {
    if (paragraph) paragraph->draw(context.painter(), box, Align::Start, Align::Center, to_qcolor(color));
}

// The shaped option, kept in the field's layout.
const std::shared_ptr<const Paragraph>& option(const LayoutNode& field, std::size_t i) {
    // The result is a reference, so the fallback must outlive the call. An index past the shaped
    // options gives this null paragraph, which draw_label skips.
    static const std::shared_ptr<const Paragraph> none;
    return i < field.children.size() ? field.children[i].paragraph : none;
}

}  // namespace

float row_height(const PickListNode& list) {
    return LineHeight{}.to_pixels(list.text_size.value_or(DEFAULT_TEXT_SIZE)) + list.padding.vertical();
}

Rect menu_bounds(const PickListNode& list, const LayoutNode& field, Size window) {
    const Rect f = field.bounds;
    const float height = row_height(list) * float(list.options.size());
    // Above needs both no room below and enough above. With a window 600 high, a field from 500 to
    // 530 and a menu of 120, the bottom would be 650, so the menu starts at 380. When neither side
    // has room, it goes below.
    const bool below = f.bottom() + height <= window.height || f.y - height < 0;
    return {f.x, below ? f.bottom() : f.y - height, f.width, height};
}

std::optional<std::size_t> row_at(const PickListNode& list, Rect menu, Point point) {
    if (!menu.contains(point)) return std::nullopt;
    // With rows 24 high and a menu starting at 100, a point at 150 gives 50 / 24, cut down to row
    // 2.
    const auto row = std::size_t((point.y - menu.y) / row_height(list));
    // At the lower edge the division can come out one past the last row.
    if (row >= list.options.size()) return std::nullopt;
    return row;
}

EventStatus on_menu_event(const PickListNode& list, PickListState& state, Rect menu, const Event& event,
                          std::optional<Point> cursor, Shell& shell) {
    const bool inside = cursor && menu.contains(*cursor);
    if (std::holds_alternative<MouseMoved>(event)) {
        const auto row = inside ? row_at(list, menu, *cursor) : std::nullopt;
        // A redraw is asked for when the highlighted row changes, not on each move. Leaving the
        // menu gives no row, which clears the highlight.
        if (row != state.hovered) shell.request_redraw();
        state.hovered = row;
        return inside ? EventStatus::Captured : EventStatus::Ignored;
    }
    // A press outside the menu is not handled here: it ends as ignored, and the field's on_event
    // closes the menu.
    if (const auto* p = std::get_if<MousePressed>(&event); p && inside) {
        // Other buttons choose nothing, but are kept from what lies under the menu.
        if (p->button != MouseButton::Left) return EventStatus::Captured;
        if (const auto row = row_at(list, menu, *cursor)) {
            // Relies on on_select being set, the condition under which on_event opens the menu.
            shell.publish(list.on_select(*row));
            state.open = false;
            state.hovered.reset();
            shell.request_redraw();
        }
        return EventStatus::Captured;
    }
    // Escape closes the menu wherever the pointer is. The hovered row may stay set, as the next
    // opening resets it.
    if (const auto* k = std::get_if<KeyPressed>(&event); k && k->key.key == NamedKey::Escape) {
        state.open = false;
        shell.request_redraw();
        return EventStatus::Captured;
    }
    // Closes the menu but does not capture: the event still ends as ignored below.
    if (std::holds_alternative<WindowUnfocused>(event)) {
        state.open = false;
        shell.request_redraw();
    }
    // Releases and wheel turns over the menu stop here, so that they do not act on what it covers.
    return inside && (std::holds_alternative<MouseReleased>(event) || std::holds_alternative<WheelScrolled>(event))
               ? EventStatus::Captured
               : EventStatus::Ignored;
}

void draw_menu(DrawContext& context, const PickListNode& list, const PickListState& state, const LayoutNode& field,
               Rect menu) {
    const MenuStyle s = list.menu_style ? list.menu_style(context.theme()) : default_menu_style(context.theme());
    context.fill_quad(menu, s.background, s.border, s.shadow);
    const float h = row_height(list);
    for (std::size_t i = 0; i < list.options.size(); ++i) {
        const Rect row{menu.x, menu.y + h * float(i), menu.width, h};
        // An empty hovered compares unequal to any index, so no row is highlighted then.
        const bool hovered = state.hovered == i;
        if (hovered) {
            const float inset = s.border.width;
            // The highlight stays inside the side borders; the width is held at zero for a menu
            // narrower than both of them.
            context.fill_quad({row.x + inset, row.y, std::max(0.0f, row.width - 2 * inset), row.height},
                              s.selected_background, {});
        }
        draw_label(context, option(field, i), {row.x + list.padding.left, row.y, row.width - list.padding.horizontal(), h},
                   hovered ? s.selected_text_color : s.text_color);
    }
}

}  // namespace pick

PickListStyle default_pick_list_style(const Theme& theme, PickListStatus status) {
    PickListStyle s;
    s.background = theme.background;
    s.text_color = theme.text;
    s.placeholder_color = theme.text.with_alpha(0.4f);
    s.handle_color = theme.text;
    s.border = {theme.text.with_alpha(0.3f), 1, 2};
    // Hovered and opened fields share the stronger border colour; the open flag alone does not set
    // them apart here.
    if (status.kind != PickListStatus::Kind::Active) s.border.color = theme.primary;
    return s;
}

MenuStyle default_menu_style(const Theme& theme) {
    MenuStyle s;
    s.background = theme.background;
    s.selected_background = theme.primary;
    s.border = {theme.text.with_alpha(0.3f), 1, 0};
    s.text_color = theme.text;
    s.selected_text_color = Color::white();
    return s;
}

LayoutNode Behavior<PickListNode>::layout(const PickListNode& p, const Node& node, const Limits& limits,
                                          LayoutContext& context) {
    // Applies the declared width to the limits before the size is resolved.
    const Limits lim = limits.width(node.sizing.width);
    float widest = 0, height = 0;
    auto shape = [&](const std::string& s) {
        // Without wrapping or a width limit, this measures the natural width on one line. Besides
        // returning the paragraph, the helper raises the widest and height seen so far.
        auto paragraph = context.text().get(TextNode{.content = s, .size = p.text_size, .wrapping = Wrapping::None}, UNBOUNDED);
        widest = std::max(widest, paragraph->size().width);
        height = std::max(height, paragraph->line_height());
        return paragraph;
    };
    std::vector<LayoutNode> options(p.options.size());
    // Child i must be option i, since drawing looks the paragraphs up by option index.
    for (std::size_t i = 0; i < p.options.size(); ++i) options[i].paragraph = shape(p.options[i]);
    auto placeholder = shape(p.placeholder);
    const float arrow = p.text_size.value_or(DEFAULT_TEXT_SIZE);
    // The width allows for the widest option or placeholder, so choosing another option does not
    // resize the field. With a widest text of 80, a text size of 16 and 20 of horizontal padding,
    // it asks for 80 + 16 + 20 + 4 = 120.
    LayoutNode out = leaf(node, lim.resolve(node.sizing, {widest + arrow + p.padding.horizontal() + 4, height + p.padding.vertical()}));
    out.paragraph = std::move(placeholder);
    out.children = std::move(options);
    return out;
}

void Behavior<PickListNode>::draw(const PickListNode& list, DrawContext& context, const LayoutNode& node) {
    using pick::option;
    // May be null, in which case the field is drawn as closed.
    const PickListState* state = context.state_of<PickListState>();
    const Rect b = node.bounds;
    const bool hovered = context.cursor() && b.contains(*context.cursor());
    PickListStatus status{hovered ? PickListStatus::Kind::Hovered : PickListStatus::Kind::Active, false};
    // Opened replaces the hovered kind; whether the pointer is over the field survives in the
    // second member.
    if (state && state->open) status = {PickListStatus::Kind::Opened, hovered};
    const PickListStyle s = list.style ? list.style(context.theme(), status) : default_pick_list_style(context.theme(), status);
    context.fill_quad(b, s.background, s.border);
    const float arrow = list.text_size.value_or(DEFAULT_TEXT_SIZE);
    const Rect text{b.x + list.padding.left, b.y, std::max(0.0f, b.width - list.padding.horizontal() - arrow), b.height};
    // A selected index past the end of the options falls back to the placeholder.
    const bool chosen = list.selected && *list.selected < list.options.size();
    pick::draw_label(context, chosen ? option(node, *list.selected) : node.paragraph, text,
                     chosen ? s.text_color : s.placeholder_color);
    // The arrow: a small chevron pointing down.
    const float cx = b.right() - list.padding.right - arrow / 2, cy = b.y + b.height / 2, w = arrow * 0.3f;
    // At a text size of 16 the half width is 4.8, so the chevron is 9.6 wide and 4.8 high, centred
    // in the 16 pixels that the text box leaves free.
    QPainterPath chevron;
    chevron.moveTo(cx - w, cy - w / 2);
    chevron.lineTo(cx, cy + w / 2);
    chevron.lineTo(cx + w, cy - w / 2);
    QPen pen(to_qcolor(s.handle_color), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    QPainter& p = context.painter();
    // The painter is shared with later drawing, so its pen and brush are put back afterwards.
    // Without NoBrush the open path would be filled as if closed.
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    p.restore();
}

EventStatus Behavior<PickListNode>::on_event(const PickListNode& list, PickListState& state, LayoutNode& node,
                                             const Event& event, std::optional<Point> cursor, Shell& shell) {
    const auto* press = std::get_if<MousePressed>(&event);
    if (!press || press->button != MouseButton::Left) return EventStatus::Ignored;
    // The press toggles, so a second one on the field closes the menu. A list without on_select
    // does not open.
    if (list.on_select && cursor && node.bounds.contains(*cursor)) {
        state.open = !state.open;
        state.hovered.reset();
        shell.request_redraw();
        return EventStatus::Captured;
    }
    if (state.open) {  // a press elsewhere closes the menu and goes on to what lies there
        state.open = false;
        shell.request_redraw();
    }
    return EventStatus::Ignored;
}

std::optional<CursorShape> Behavior<PickListNode>::interaction(const PickListNode& list, const PickListState&,
                                                               const LayoutNode&, Point) {
    if (!list.on_select) return std::nullopt;
    return CursorShape::PointingHand;
}

bool Behavior<PickListNode>::takes_press(const PickListNode& list, const LayoutNode& node, Point point) {
    return list.on_select && node.bounds.contains(point);
}

}  // namespace qm::ui
