/*
 * Draws a drop-down's closed field and its open menu, and works out where the menu lies and which
 * row a point hits. The shaped option texts are the children of the field's layout node, in the
 * order of the options, so the menu is drawn from that node and has no layout of its own. Menu
 * height, hit test and row drawing share one row height, which keeps the painted rows and the
 * clickable ones in step. The menu rectangle is passed in to both hit test and drawing, so both
 * need the same one.
 */
#include "ui/pick_list.hpp"

#include <QPainter>
#include <QPainterPath>

#include "ui/render.hpp"
#include "ui/text.hpp"

namespace qm::ui::pick {
namespace {

void draw_label(DrawContext& context, const std::shared_ptr<const Paragraph>& paragraph, Rect box, Color color) {
    if (paragraph) paragraph->draw(context.painter(), box, Align::Start, Align::Center, to_qcolor(color));
}

// The shaped option, kept in the field's layout.
const std::shared_ptr<const Paragraph>& option(const LayoutNode& field, std::size_t i) {
    // A static empty pointer, because the function returns a reference and a temporary would be
    // gone by the time the caller reads it.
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
    // Above is chosen when the menu overflows below and fits above. Field at y 500, height 30,
    // window 600, menu 120: 650 is too low and 380 is free, so it opens at 380. When neither side
    // has room it stays below and runs past the window's edge.
    const bool below = f.bottom() + height <= window.height || f.y - height < 0;
    return {f.x, below ? f.bottom() : f.y - height, f.width, height};
}

std::optional<std::size_t> row_at(const PickListNode& list, Rect menu, Point point) {
    if (!menu.contains(point)) return std::nullopt;
    const auto row = std::size_t((point.y - menu.y) / row_height(list));
    // The division may round up to the row count at the very bottom edge, so the index is checked
    // as well as the rectangle.
    if (row >= list.options.size()) return std::nullopt;
    return row;
}

void draw_field(DrawContext& context, const PickListNode& list, const PickListState* state, const LayoutNode& node) {
    const Rect b = node.bounds;
    const bool hovered = context.cursor() && b.contains(*context.cursor());
    PickListStatus status{hovered ? PickListStatus::Kind::Hovered : PickListStatus::Kind::Active, false};
    // Open wins over hovered as the kind; the hover is then kept in the second member for the
    // style to use.
    if (state && state->open) status = {PickListStatus::Kind::Opened, hovered};
    const PickListStyle s = list.style ? list.style(context.theme(), status) : default_pick_list_style(context.theme(), status);
    context.fill_quad(b, s.background, s.border);
    const float arrow = list.text_size.value_or(DEFAULT_TEXT_SIZE);
    const Rect text{b.x + list.padding.left, b.y, std::max(0.0f, b.width - list.padding.horizontal() - arrow), b.height};
    // An index past the end of the options counts as no choice, and the placeholder is shown in
    // its own colour.
    const bool chosen = list.selected && *list.selected < list.options.size();
    draw_label(context, chosen ? option(node, *list.selected) : node.paragraph, text,
               chosen ? s.text_color : s.placeholder_color);
    // The arrow: a small chevron pointing down.
    const float cx = b.right() - list.padding.right - arrow / 2, cy = b.y + b.height / 2, w = arrow * 0.3f;
    // At text size 20, w is 6: the chevron is 12 wide and 6 high, centred on the field's middle.
    QPainterPath chevron;
    chevron.moveTo(cx - w, cy - w / 2);
    chevron.lineTo(cx, cy + w / 2);
    chevron.lineTo(cx + w, cy - w / 2);
    QPen pen(to_qcolor(s.handle_color), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    QPainter& p = context.painter();
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    p.restore();
}

void draw_menu(DrawContext& context, const PickListNode& list, const PickListState& state, const LayoutNode& field,
               Rect menu) {
    const MenuStyle s = list.menu_style ? list.menu_style(context.theme()) : default_menu_style(context.theme());
    context.fill_quad(menu, s.background, s.border, s.shadow);
    const float h = row_height(list);
    for (std::size_t i = 0; i < list.options.size(); ++i) {
        const Rect row{menu.x, menu.y + h * float(i), menu.width, h};
        const bool hovered = state.hovered == i;
        if (hovered) {
            // The highlight stays inside the menu's left and right border, which was painted
            // before it and would otherwise be covered.
            const float inset = s.border.width;
            context.fill_quad({row.x + inset, row.y, std::max(0.0f, row.width - 2 * inset), row.height},
                              s.selected_background, {});
        }
        draw_label(context, option(field, i), {row.x + list.padding.left, row.y, row.width - list.padding.horizontal(), h},
                   hovered ? s.selected_text_color : s.text_color);
    }
}

}  // namespace qm::ui::pick
