// A raster picture: fitted into its box (contain, cover, fill), optionally cropped, with rounded corners
// and an opacity.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

// The part of the picture an image element shows: its crop clamped to the picture, else all of it (pixels).
Rect picture_source(const ImageNode& image);

template <>
struct Behavior<ImageNode> : BehaviorDefaults {
    static Sizing sizing(const ImageNode& image) { return {image.width, image.height}; }
    static LayoutNode layout(const ImageNode& image, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const ImageNode& image, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
