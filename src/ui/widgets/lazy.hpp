// Content rebuilt only when its key changes (element.hpp): with a cache in the layout context, a key and limits
// seen before give back what was built and laid out then; the node holds the built content (`built`) so the
// laid-out nodes can point into it.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<LazyNode> : BehaviorDefaults {
    static Sizing sizing(const LazyNode& lazy) { return {lazy.width, lazy.height}; }
    static LayoutNode layout(const LazyNode& lazy, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const LazyNode& lazy, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
