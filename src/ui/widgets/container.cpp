/*
 * Lays out one child inside padding and size limits, then draws it over an optional styled box.
 */
#include "ui/widgets/container.hpp"

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

LayoutNode Behavior<ContainerNode>::layout(const ContainerNode& container, const Node& node, const Limits& limits,
                                           LayoutContext& context) {
    const Limits lim = limits.width(node.sizing.width)
                           .height(node.sizing.height)
                           .max_width(container.max_width)
                           .max_height(container.max_height);
    return padded(node, container.content, lim, container.padding, container.align_x, container.align_y, context);
}

void Behavior<ContainerNode>::draw(const ContainerNode& container, DrawContext& context, const LayoutNode& node) {
    // Starts from the surrounding text colour, so the child inherits it when there is no style or
    // the style names no colour. The box is filled before the children because they must appear on
    // top of it.
    Color inner = context.text_color();
    if (container.style) {
        const ContainerStyle s = container.style(context.theme());
        context.fill_quad(node.bounds, s.background, s.border, s.shadow);
        inner = s.text_color.value_or(inner);
    }
    context.draw_children(node, inner, container.clip);
}

}  // namespace qm::ui
