// An area around its content that sends its message on a left press the content did not take, and captures
// the press.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<MouseAreaNode> : BehaviorDefaults {
    static Sizing sizing(const MouseAreaNode& area) { return area.content.sizing(); }
    static LayoutNode layout(const MouseAreaNode& area, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const MouseAreaNode& area, DrawContext& context, const LayoutNode& node);
    static EventStatus on_event(const MouseAreaNode& area, std::monostate& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const MouseAreaNode& area, const std::monostate& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const MouseAreaNode& area, const LayoutNode& node, Point point);
};

}  // namespace qm::ui
