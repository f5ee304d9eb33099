/*
 * Answers a left press inside its bounds with the stored message and captures it; other events
 * come back as ignored.
 */
#include "ui/widgets/modal_guard.hpp"

namespace qm::ui {

LayoutNode ModalGuard::layout(const Limits& limits, LayoutContext&) const {
    LayoutNode n;
    // There is no content to measure, so the wanted size is zero and the limits settle the size
    // through Fill.
    const Size size = limits.resolve(sizing(), {0, 0});
    n.bounds = {0, 0, size.width, size.height};
    return n;
}

EventStatus ModalGuard::on_event(std::any&, const Event& event, const LayoutNode& node, std::optional<Point> cursor,
                                 Shell& shell) const {
    const auto* press = std::get_if<MousePressed>(&event);
    if (!press || press->button != MouseButton::Left || !cursor || !node.bounds.contains(*cursor)) return EventStatus::Ignored;
    shell.publish(on_press_);
    return EventStatus::Captured;
}

Element modal_guard(Message on_press) { return widget(std::make_shared<ModalGuard>(std::move(on_press))); }

bool is_modal_guard(const LayoutNode& node) {
    // A node without an element, or of another kind, gives null here and so the answer false.
    const auto* w = node.element ? std::get_if<WidgetNode>(&node.element->kind) : nullptr;
    return w && dynamic_cast<const ModalGuard*>(w->widget.get()) != nullptr;
}

}  // namespace qm::ui
