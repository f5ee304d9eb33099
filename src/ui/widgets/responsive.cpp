/*
 * Calls the view during layout with the available size, lays out what it returns within that size,
 * and draws it as a single child.
 */
#include "ui/widgets/responsive.hpp"

#include <algorithm>
#include <cmath>

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

LayoutNode Behavior<ResponsiveNode>::layout(const ResponsiveNode& responsive, const Node& node, const Limits& limits,
                                            LayoutContext& context) {
    const Limits lim = limits.height(responsive.height);
    // A filling height under an unbounded limit has no number to fill, so it is taken from the
    // content as for Shrink.
    const bool own_height = responsive.height.kind == Length::Kind::Shrink ||
                            (responsive.height.is_fill() && !std::isfinite(lim.max.height));
    const Size given = lim.resolve({Fill, responsive.height}, {0, 0});
    const Size asked{given.width, own_height ? lim.max.height : given.height};
    Element built = responsive.view ? responsive.view(asked) : Element();
    LayoutNode content = context.layout(built, Limits::up_to(asked));
    // Given a width of 400 and a height limit of 600, a Shrink view is asked for 400 by 600; if it
    // builds something 150 high, the element becomes 150 high, unless the minimum is larger.
    const float height = own_height ? std::clamp(content.bounds.height, lim.min.height, lim.max.height) : given.height;
    LayoutNode out = leaf(node, {given.width, height});
    // Kept with the node because the laid-out content can point into it.
    out.built = std::move(built);
    out.children.push_back(std::move(content));
    return out;
}

void Behavior<ResponsiveNode>::draw(const ResponsiveNode&, DrawContext& context, const LayoutNode& node) {
    context.draw_children(node, context.text_color());
}

}  // namespace qm::ui
