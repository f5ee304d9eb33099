/*
 * Passes each call on to the virtual functions of the widget the record holds. A record with a
 * null widget is allowed: it takes no space, draws nothing and ignores events.
 */
#include "ui/widgets/custom.hpp"

#include <typeinfo>

#include "ui/widget.hpp"

namespace qm::ui {

// `typeid` on the dereferenced widget gives its dynamic type, so two different widget classes do
// not pass for the same kind when kept state is matched.
std::size_t Behavior<WidgetNode>::type_tag(const WidgetNode& w) { return w.widget ? typeid(*w.widget).hash_code() : 0; }

std::any Behavior<WidgetNode>::initial_state(const WidgetNode& w) { return w.widget ? w.widget->initial_state() : std::any{}; }

Sizing Behavior<WidgetNode>::sizing(const WidgetNode& w) { return w.widget ? w.widget->sizing() : Sizing{}; }

LayoutNode Behavior<WidgetNode>::layout(const WidgetNode& w, const Node& node, const Limits& limits, LayoutContext& context) {
    if (!w.widget) return leaf(node, {0, 0});
    LayoutNode out = w.widget->layout(limits, context);
    // The widget's layout is not given the tree node, so the link back to it is set here.
    out.element = &node;
    return out;
}

void Behavior<WidgetNode>::draw(const WidgetNode& w, DrawContext& context, const LayoutNode& node) {
    if (w.widget) w.widget->draw(context, node);
}

EventStatus Behavior<WidgetNode>::on_event(const WidgetNode& w, std::any& state, LayoutNode& node, const Event& event,
                                           std::optional<Point> cursor, Shell& shell) {
    return w.widget ? w.widget->on_event(state, event, node, cursor, shell) : EventStatus::Ignored;
}

std::optional<CursorShape> Behavior<WidgetNode>::interaction(const WidgetNode& w, const std::any& state,
                                                             const LayoutNode& node, Point cursor) {
    if (!w.widget) return std::nullopt;
    const CursorShape own = w.widget->interaction(state, node, cursor);
    // Arrow is also the widget's default answer, so it counts only where the widget takes presses;
    // otherwise the pointer looks further beneath.
    if (own != CursorShape::Arrow || w.widget->takes_press(node, cursor)) return own;
    return std::nullopt;
}

bool Behavior<WidgetNode>::takes_press(const WidgetNode& w, const LayoutNode& node, Point point) {
    return w.widget && w.widget->takes_press(node, point);
}

}  // namespace qm::ui
