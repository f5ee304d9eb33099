/*
 * Shapes the text at the widest width allowed, takes the box's size from the result, and keeps the
 * paragraph in the node so that drawing need not shape it again.
 */
#include "ui/widgets/text.hpp"

#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/text.hpp"

namespace qm::ui {

LayoutNode Behavior<TextNode>::layout(const TextNode& text, const Node& node, const Limits& limits, LayoutContext& context) {
    const Limits lim = limits.width(node.sizing.width).height(node.sizing.height);
    auto paragraph = context.text().get(text, lim.max.width);
    LayoutNode out = leaf(node, lim.resolve(node.sizing, paragraph->size()));
    out.paragraph = std::move(paragraph);
    return out;
}

void Behavior<TextNode>::draw(const TextNode& text, DrawContext& context, const LayoutNode& node) {
    // A node without a paragraph draws nothing.
    if (node.paragraph)
        context.draw_paragraph(node.paragraph, node.bounds, text.align_x, text.align_y,
                               text.color.value_or(context.text_color()));
}

}  // namespace qm::ui
