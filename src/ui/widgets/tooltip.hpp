// A tip shown over everything else, beside its content, while the pointer is over the content. It takes no
// events of its own; the interface finds the tooltip under the pointer and draws its tip as an overlay.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

class Renderer;

template <>
struct Behavior<TooltipNode> : BehaviorDefaults {
    static Sizing sizing(const TooltipNode& tooltip) { return tooltip.content.sizing(); }
    static LayoutNode layout(const TooltipNode& tooltip, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const TooltipNode& tooltip, DrawContext& context, const LayoutNode& node);
};

namespace tip {

// The tip in its box, laid out and placed beside the content's bounds (or above the pointer), inside the window.
LayoutNode layout(const TooltipNode& tooltip, Rect content, Point cursor, Size window, Renderer& renderer);

}  // namespace tip
}  // namespace qm::ui
