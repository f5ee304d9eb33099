// A box around one child: padding, size limits, alignment of the child, and its look (background, border,
// shadow, the colour of the texts inside).
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<ContainerNode> : BehaviorDefaults {
    static Sizing sizing(const ContainerNode& container) {
        return Sizing{container.width, container.height}.enclose(container.content.sizing());
    }
    static LayoutNode layout(const ContainerNode& container, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const ContainerNode& container, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
