#include "ui/widgets/responsive.hpp"

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

LayoutNode Behavior<ResponsiveNode>::layout(const ResponsiveNode& responsive, const Node& node, const Limits& limits,
                                            LayoutContext& context) {
    LayoutNode out = leaf(node, limits.resolve({Fill, Fill}, {0, 0}));
    out.built = responsive.view ? responsive.view(out.bounds.size()) : Element();
    out.children.push_back(context.layout(out.built, Limits::up_to(out.bounds.size())));
    return out;
}

void Behavior<ResponsiveNode>::draw(const ResponsiveNode&, DrawContext& context, const LayoutNode& node) {
    context.draw_children(node, context.text_color());
}

}  // namespace qm::ui
