/*
 * Sizes the box from the document's own size and the fit, then draws the document centred in it.
 */
#include "ui/widgets/svg.hpp"

#include <QPainter>

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

LayoutNode Behavior<SvgNode>::layout(const SvgNode& svg, const Node& node, const Limits& limits, LayoutContext&) {
    return picture(node, limits, svg.handle.size(), svg.fit);
}

void Behavior<SvgNode>::draw(const SvgNode& svg, DrawContext& context, const LayoutNode& node) {
    const Rect b = node.bounds;
    const Size fitted = fit_size(svg.fit, svg.handle.size(), b.size());
    // A fitted size larger than the box gives a negative margin, so the overflow is cut evenly on
    // both sides by the clip below.
    const Rect target{b.x + (b.width - fitted.width) / 2, b.y + (b.height - fitted.height) / 2, fitted.width,
                      fitted.height};
    QPainter& painter = context.painter();
    painter.save();
    // Intersecting keeps any clip already set.
    painter.setClipRect(QRectF(b.x, b.y, b.width, b.height), Qt::IntersectClip);
    context.draw_svg(svg.handle, target, svg.tint);
    painter.restore();
}

}  // namespace qm::ui
