// An SVG document fitted into its box, in its own colours or tinted with one.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<SvgNode> : BehaviorDefaults {
    static Sizing sizing(const SvgNode& svg) { return {svg.width, svg.height}; }
    static LayoutNode layout(const SvgNode& svg, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const SvgNode& svg, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
