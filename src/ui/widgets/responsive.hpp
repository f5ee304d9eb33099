// A size-aware builder: the view is called at layout time with the size the element is given, and fills it.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<ResponsiveNode> : BehaviorDefaults {
    static Sizing sizing(const ResponsiveNode&) { return {Fill, Fill}; }
    static LayoutNode layout(const ResponsiveNode& responsive, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const ResponsiveNode& responsive, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
