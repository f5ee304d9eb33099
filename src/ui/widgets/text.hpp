// Plain or rich text, shaped at layout time (the paragraph is kept in the laid-out node) and drawn in the
// colour of its own or the one it inherits.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<TextNode> : BehaviorDefaults {
    static Sizing sizing(const TextNode& text) { return {text.width, text.height}; }
    static LayoutNode layout(const TextNode& text, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const TextNode& text, DrawContext& context, const LayoutNode& node);
};

}  // namespace qm::ui
