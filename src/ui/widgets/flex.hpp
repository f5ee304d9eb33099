// A row or a column. Its layout takes two passes: fixed and shrinking children first, then the space left
// is shared by the filling children in proportion to their portions.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<FlexNode> : BehaviorDefaults {
    static Sizing sizing(const FlexNode& flex);
    static LayoutNode layout(const FlexNode& flex, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const FlexNode& flex, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
