/*
 * Shows a yes/no value held by its record and reports a wish to change it. The element keeps no
 * state: layout measures the label and stores the paragraph in the node, draw reuses that
 * paragraph, and a press hands the opposite value to `on_toggle`. The mark changes once a rebuild
 * brings a record with the new `checked`.
 */
#include "ui/widgets/checkbox.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/text.hpp"

namespace qm::ui {

// Later blocks override earlier ones. The hover tint applies only while unchecked, so a checked
// box keeps its solid fill under the pointer, and Disabled replaces fill, border and icon whatever
// was chosen before.
CheckboxStyle default_checkbox_style(const Theme& theme, CheckboxStatus status) {
    CheckboxStyle s;
    s.icon = Color::white();
    s.border = {theme.primary, 1, 2};
    s.background = status.checked ? Background(theme.primary) : Background(theme.background);
    if (status.kind == CheckboxStatus::Kind::Hovered && !status.checked) s.background = theme.primary.with_alpha(0.15f);
    if (status.kind == CheckboxStatus::Kind::Disabled) {
        s.border.color = theme.text.with_alpha(0.3f);
        s.background = status.checked ? Background(theme.text.with_alpha(0.3f)) : Background(theme.background);
        s.icon = theme.background;
        s.text_color = theme.text.with_alpha(0.5f);
    }
    return s;
}

LayoutNode Behavior<CheckboxNode>::layout(const CheckboxNode& c, const Node& node, const Limits& limits,
                                          LayoutContext& context) {
    const Limits lim = limits.width(node.sizing.width);
    TextNode label{.content = c.label, .size = c.text_size, .font = c.font, .wrapping = Wrapping::None};
    // Measured without wrapping or a width limit, which gives the label's natural size.
    auto paragraph = context.text().get(label, UNBOUNDED);
    // An empty label counts as zero in both directions, so neither its line height nor the spacing
    // enlarges the element. With a box of 16, spacing 8 and a text 50 wide the width asked for is
    // 74; without a label it is 16.
    const Size text = c.label.empty() ? Size{} : paragraph->size();
    const float width = c.box_size + (c.label.empty() ? 0 : c.spacing + text.width);
    LayoutNode out = leaf(node, lim.resolve(node.sizing, {width, std::max(c.box_size, text.height)}));
    out.paragraph = std::move(paragraph);
    return out;
}

void Behavior<CheckboxNode>::draw(const CheckboxNode& c, DrawContext& context, const LayoutNode& node) {
    const Rect b = node.bounds;
    CheckboxStatus status{CheckboxStatus::Kind::Active, c.checked};
    if (!c.on_toggle) status.kind = CheckboxStatus::Kind::Disabled;
    else if (context.cursor() && b.contains(*context.cursor())) status.kind = CheckboxStatus::Kind::Hovered;
    const CheckboxStyle s = c.style ? c.style(context.theme(), status) : default_checkbox_style(context.theme(), status);
    // The box is centred in the height: 16 in a height of 20 starts 2 below the top.
    const Rect box{b.x, b.y + (b.height - c.box_size) / 2, c.box_size, c.box_size};
    context.fill_quad(box, s.background, s.border);
    if (c.checked) {
        QPainterPath mark;
        mark.moveTo(box.x + box.width * 0.25, box.y + box.height * 0.52);
        mark.lineTo(box.x + box.width * 0.43, box.y + box.height * 0.70);
        mark.lineTo(box.x + box.width * 0.76, box.y + box.height * 0.32);
        // The stroke grows with the box but never gets thinner than 1.5: a box of 18 gives 2, and
        // below 13.5 the minimum applies.
        QPen pen(to_qcolor(s.icon), std::max(1.5, c.box_size / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        QPainter& painter = context.painter();
        // The painter is shared with whatever is drawn next, so its pen and brush are restored
        // after the mark.
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(mark);
        painter.restore();
    }
    if (node.paragraph && !c.label.empty()) {
        const float x = box.right() + c.spacing;
        // When the limits left less room than the box and spacing need, the label's width stops at
        // 0 instead of going negative.
        const Rect label{x, b.y, std::max(0.0f, b.right() - x), b.height};
        context.draw_paragraph(node.paragraph, label, Align::Start, Align::Center, s.text_color.value_or(context.text_color()));
    }
}

EventStatus Behavior<CheckboxNode>::on_event(const CheckboxNode& c, std::monostate&, LayoutNode& node, const Event& event,
                                           std::optional<Point> cursor, Shell& shell) {
    const auto* press = std::get_if<MousePressed>(&event);
    if (press && press->button == MouseButton::Left && c.on_toggle && cursor && node.bounds.contains(*cursor)) {
        shell.publish(c.on_toggle(!c.checked));
        shell.request_redraw();
        return EventStatus::Captured;
    }
    return EventStatus::Ignored;
}

std::optional<CursorShape> Behavior<CheckboxNode>::interaction(const CheckboxNode& c, const std::monostate&, const LayoutNode&,
                                                        Point) {
    if (!c.on_toggle) return std::nullopt;
    return CursorShape::PointingHand;
}

bool Behavior<CheckboxNode>::takes_press(const CheckboxNode& c, const LayoutNode& node, Point point) {
    return c.on_toggle && node.bounds.contains(point);
}

}  // namespace qm::ui
