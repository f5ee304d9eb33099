/*
 * Sizes a stack by its first layer, lays the others out within that size, and draws from the
 * bottom up. Before drawing, two passes from the top down work out which layers still see the
 * pointer and which opaque box lies over each.
 */
#include "ui/widgets/stack.hpp"

#include <vector>

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

// A stack takes the size of its first layer, so only that layer can make it fill.
Sizing Behavior<StackNode>::sizing(const StackNode& stack) {
    const Sizing own{stack.width, stack.height};
    return stack.layers.empty() ? own : own.enclose(stack.layers.front().sizing());
}

LayoutNode Behavior<StackNode>::layout(const StackNode& stack, const Node& node, const Limits& limits,
                                       LayoutContext& context) {
    const Limits lim = limits.width(node.sizing.width).height(node.sizing.height);
    if (stack.layers.empty()) return leaf(node, lim.resolve(node.sizing, {0, 0}));
    LayoutNode base = context.layout(stack.layers.front(), lim);
    LayoutNode out = leaf(node, lim.resolve(node.sizing, base.bounds.size()));
    out.children.push_back(std::move(base));
    // The upper layers come after the size is settled, so they cannot enlarge the stack.
    for (std::size_t i = 1; i < stack.layers.size(); ++i)
        out.children.push_back(context.layout(stack.layers[i], Limits::up_to(out.bounds.size())));
    return out;
}

void Behavior<StackNode>::draw(const StackNode&, DrawContext& context, const LayoutNode& node) {
    const std::optional<Point> seen = context.cursor();
    std::vector<bool> hidden(node.children.size(), false);
    bool covered = false;
    for (std::size_t i = node.children.size(); i-- > 0;) {
        // Recorded before the layer itself is tested, so the layer taking the press keeps the
        // pointer. If the top one of three takes it, hidden is true, true, false.
        hidden[i] = covered;
        if (!covered && seen && ui::takes_press(node.children[i], *seen)) covered = true;
    }
    // A layer that paints a large opaque box (an overlay's card) hides what the layers beneath draw there.
    const std::optional<Rect> outer = context.covered();
    std::vector<std::optional<Rect>> cover(node.children.size(), outer);
    for (std::size_t i = node.children.size(); i-- > 1;) {
        // Each layer inherits the cover from above, replaced only by a larger box.
        cover[i - 1] = cover[i];
        if (auto c = context.opaque_cover(node.children[i]); c && (!cover[i - 1] || c->width * c->height > cover[i - 1]->width * cover[i - 1]->height))
            cover[i - 1] = c;
    }
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        context.set_covered(cover[i]);
        context.draw_child(node, i, context.text_color(), hidden[i] ? std::nullopt : seen);
    }
    // Puts back the cover that held before the stack.
    context.set_covered(outer);
}

}  // namespace qm::ui
