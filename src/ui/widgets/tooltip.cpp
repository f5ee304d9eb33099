/*
 * Lays out a tooltip's content in place and, separately, the tip shown over it. The widget's own
 * layout and draw hand everything to the content, so the tip takes no room there. The tip is laid
 * out by its own call, which needs the content's bounds, the pointer and the window size.
 */
#include "ui/widgets/tooltip.hpp"

#include <algorithm>

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {
namespace {

Rect place(TooltipPosition position, float gap, Rect content, Size tip, Point cursor, Size window) {
    Point at;
    switch (position) {
        case TooltipPosition::Top: at = {content.center().x - tip.width / 2, content.y - gap - tip.height}; break;
        case TooltipPosition::Bottom: at = {content.center().x - tip.width / 2, content.bottom() + gap}; break;
        case TooltipPosition::Left: at = {content.x - gap - tip.width, content.center().y - tip.height / 2}; break;
        case TooltipPosition::Right: at = {content.right() + gap, content.center().y - tip.height / 2}; break;
        case TooltipPosition::FollowCursor: at = {cursor.x, cursor.y - gap - tip.height}; break;
    }
    // Keeps the tip inside the window: 200 wide at x 700 in a window of 800, it moves to 600. The
    // inner max keeps the upper bound from falling below zero, which std::clamp doesn't allow; a
    // tip larger than the window starts at the left or top edge.
    at.x = std::clamp(at.x, 0.0f, std::max(0.0f, window.width - tip.width));
    at.y = std::clamp(at.y, 0.0f, std::max(0.0f, window.height - tip.height));
    return {at.x, at.y, tip.width, tip.height};
}

}  // namespace

LayoutNode Behavior<TooltipNode>::layout(const TooltipNode& tooltip, const Node& node, const Limits& limits,
                                         LayoutContext& context) {
    return wrapped(node, tooltip.content, limits, context);
}

void Behavior<TooltipNode>::draw(const TooltipNode&, DrawContext& context, const LayoutNode& node) {
    context.draw_children(node, context.text_color());
}

LayoutNode tip::layout(const TooltipNode& tooltip, Rect content, Point cursor, Size window, Renderer& renderer) {
    const Element box = container(tooltip.tip).padding(tooltip.padding).style(tooltip.style);
    // Laid out first, with the window as its room, because placing it needs its final size.
    LayoutNode tip = renderer.layout(box, window);
    const Rect at = place(tooltip.position, tooltip.gap, content, tip.bounds.size(), cursor, window);
    tip.translate({at.x - tip.bounds.x, at.y - tip.bounds.y});
    return tip;
}

}  // namespace qm::ui
