// A switch with an optional label before it; a left press sends its message with the new state.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<TogglerNode> : BehaviorDefaults {
    static Sizing sizing(const TogglerNode& toggler) { return {toggler.width, Shrink}; }
    static LayoutNode layout(const TogglerNode& toggler, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const TogglerNode& toggler, DrawContext& context, const LayoutNode& node);
    static EventStatus on_event(const TogglerNode& toggler, std::monostate& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const TogglerNode& toggler, const std::monostate& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const TogglerNode& toggler, const LayoutNode& node, Point point);
};

}  // namespace qm::ui
