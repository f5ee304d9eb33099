// Layers drawn in order, later ones above; the stack takes the size of its first layer. The pointer reaches
// the layers from the top, and a layer that takes presses under it hides it from the layers beneath.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<StackNode> : BehaviorDefaults {
    static constexpr bool LAYERED = true;
    // The upper layers may be drawn past the first one's bounds.
    static constexpr bool CONFINES_CHILDREN = false;

    static Sizing sizing(const StackNode& stack);
    static LayoutNode layout(const StackNode& stack, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const StackNode& stack, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
