// An empty space of the asked size.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

// Takes the node's width and height as its sizing, so layout only has to fit that sizing into the
// limits it is given.
template <>
struct Behavior<SpaceNode> : BehaviorDefaults {
    static Sizing sizing(const SpaceNode& space) { return {space.width, space.height}; }
    static LayoutNode layout(const SpaceNode& space, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const SpaceNode& space, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
