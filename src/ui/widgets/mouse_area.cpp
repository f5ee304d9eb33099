/*
 * Passes layout and drawing on to the content and adds a press message over the resulting bounds.
 * The message is optional: without it the area captures nothing, claims no press and asks for no
 * pointer shape.
 */
#include "ui/widgets/mouse_area.hpp"

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

LayoutNode Behavior<MouseAreaNode>::layout(const MouseAreaNode& area, const Node& node, const Limits& limits,
                                           LayoutContext& context) {
    return wrapped(node, area.content, limits, context);
}

void Behavior<MouseAreaNode>::draw(const MouseAreaNode&, DrawContext& context, const LayoutNode& node) {
    context.draw_children(node, context.text_color());
}

EventStatus Behavior<MouseAreaNode>::on_event(const MouseAreaNode& area, std::monostate&, LayoutNode& node,
                                              const Event& event, std::optional<Point> cursor, Shell& shell) {
    const auto* press = std::get_if<MousePressed>(&event);
    if (press && press->button == MouseButton::Left && area.on_press && cursor && node.bounds.contains(*cursor)) {
        shell.publish(*area.on_press);
        return EventStatus::Captured;
    }
    return EventStatus::Ignored;
}

std::optional<CursorShape> Behavior<MouseAreaNode>::interaction(const MouseAreaNode& area, const std::monostate&,
                                                                const LayoutNode&, Point) {
    if (!area.on_press) return std::nullopt;
    // A plain arrow, even though the area can be pressed.
    return CursorShape::Arrow;
}

bool Behavior<MouseAreaNode>::takes_press(const MouseAreaNode& area, const LayoutNode& node, Point point) {
    // The same message and bounds test as in on_event; keep the two in step, so that a left press
    // claimed here is one on_event captures.
    return area.on_press && node.bounds.contains(point);
}

}  // namespace qm::ui
