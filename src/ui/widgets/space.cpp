/*
 * Lays a space out as a childless box with no content size of its own, and draws nothing.
 */
#include "ui/widgets/space.hpp"

#include "ui/layout.hpp"

namespace qm::ui {

LayoutNode Behavior<SpaceNode>::layout(const SpaceNode&, const Node& node, const Limits& limits, LayoutContext&) {
    return leaf(node, limits.resolve(node.sizing, {0, 0}));
}

void Behavior<SpaceNode>::draw(const SpaceNode&, DrawContext&, const LayoutNode&) {}

}  // namespace qm::ui
