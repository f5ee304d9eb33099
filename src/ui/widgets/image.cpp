/*
 * Scales a picture, or a cropped part of it, into its bounds. Layout and draw both take the source
 * from `picture_source`, so the size measured and the part drawn agree.
 */
#include "ui/widgets/image.hpp"

#include <QPainter>
#include <algorithm>

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {
namespace {

// Rectangles that do not overlap give a size of 0, which draw uses to stop early.
Rect intersect(Rect a, Rect b) {
    float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    float r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
    return {x, y, std::max(0.0f, r - x), std::max(0.0f, btm - y)};
}

}  // namespace

// The crop is cut to the picture: in one 100 wide, a crop at x 90 with width 30 keeps 10.
Rect picture_source(const ImageNode& n) {
    Size full = n.handle.size();
    if (!n.crop) return {0, 0, full.width, full.height};
    float x = std::clamp(n.crop->x, 0.0f, full.width);
    float y = std::clamp(n.crop->y, 0.0f, full.height);
    return {x, y, std::clamp(n.crop->width, 0.0f, full.width - x), std::clamp(n.crop->height, 0.0f, full.height - y)};
}

LayoutNode Behavior<ImageNode>::layout(const ImageNode& image, const Node& node, const Limits& limits, LayoutContext&) {
    return picture(node, limits, picture_source(image).size(), image.fit);
}

void Behavior<ImageNode>::draw(const ImageNode& image, DrawContext& context, const LayoutNode& node) {
    const Rect b = node.bounds;
    if (!image.handle || b.width <= 0 || b.height <= 0) return;
    const Rect src = picture_source(image);
    if (src.width <= 0 || src.height <= 0) return;
    const Size fitted = fit_size(image.fit, src.size(), b.size());
    // A fitted size larger than the bounds sticks out evenly: 140 in 100 starts 20 to the left,
    // and `visible` trims both sides.
    const Rect target{b.x + (b.width - fitted.width) / 2, b.y + (b.height - fitted.height) / 2, fitted.width,
                      fitted.height};
    const Rect visible = intersect(target, b);
    if (visible.width <= 0 || visible.height <= 0) return;
    QPainter& painter = context.painter();
    painter.save();
    // Multiplied, so the picture also keeps any fading already set on the painter.
    painter.setOpacity(painter.opacity() * std::clamp(image.opacity, 0.0f, 1.0f));
    context.draw_picture(image.handle, src, target, visible, image.radius.clamped(visible.size()));
    painter.restore();
}

}  // namespace qm::ui
