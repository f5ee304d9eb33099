// A box with a check mark and a label; a left press anywhere on it sends its message with the new state.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<CheckboxNode> : BehaviorDefaults {
    static Sizing sizing(const CheckboxNode& checkbox) { return {checkbox.width, Shrink}; }
    static LayoutNode layout(const CheckboxNode& checkbox, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const CheckboxNode& checkbox, DrawContext& context, const LayoutNode& node);
    static EventStatus on_event(const CheckboxNode& checkbox, std::monostate& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const CheckboxNode& checkbox, const std::monostate& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const CheckboxNode& checkbox, const LayoutNode& node, Point point);
};

}  // namespace qm::ui
