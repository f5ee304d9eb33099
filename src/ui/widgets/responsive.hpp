// A size-aware builder: the view is called at layout time with the size the element is given. It fills the
// width; in height it fills what it is given, or, when its height is Shrink or the limit unbounded, it is
// called with the height limit and takes the height of what it built.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<ResponsiveNode> : BehaviorDefaults {
    static Sizing sizing(const ResponsiveNode& responsive) { return {Fill, responsive.height}; }
    static LayoutNode layout(const ResponsiveNode& responsive, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const ResponsiveNode& responsive, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
