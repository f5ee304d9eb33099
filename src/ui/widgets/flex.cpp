#include "ui/widgets/flex.hpp"

#include <algorithm>
#include <cmath>

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

Sizing Behavior<FlexNode>::sizing(const FlexNode& flex) {
    Sizing own{flex.width, flex.height};
    for (const auto& c : flex.children) own = own.enclose(c.sizing());
    return own;
}

LayoutNode Behavior<FlexNode>::layout(const FlexNode& f, const Node& node, const Limits& limits, LayoutContext& context) {
    const bool horizontal = f.axis == Axis::Horizontal;
    auto main_of = [&](Size s) { return horizontal ? s.width : s.height; };
    auto cross_of = [&](Size s) { return horizontal ? s.height : s.width; };
    auto pack = [&](float m, float c) { return horizontal ? Size{m, c} : Size{c, m}; };
    auto main_len = [&](Sizing s) { return horizontal ? s.width : s.height; };
    auto cross_len = [&](Sizing s) { return horizontal ? s.height : s.width; };

    const Sizing sizing = node.sizing;
    const Limits lim = limits.width(sizing.width).height(sizing.height).shrink(f.padding);
    const std::size_t n = f.children.size();
    const float spacing_total = n > 1 ? f.spacing * float(n - 1) : 0;
    const float max_cross = cross_of(lim.max);
    // A shrinking flex takes its cross size from its children (a child that fills across has already made
    // the flex fill across: see Length::enclose), and so does one that fills across an unbounded limit.
    const bool cross_unbounded = !std::isfinite(max_cross);
    float cross = cross_len(sizing).kind == Length::Kind::Shrink || cross_unbounded ? 0 : max_cross;
    float available = main_of(lim.max) - spacing_total;
    float fill_sum = 0;
    std::vector<LayoutNode> nodes(n);
    float rigid_cross = 0;
    bool any_rigid = false;
    auto note_cross = [&](std::size_t i) {
        const float c = cross_of(nodes[i].bounds.size());
        cross = std::max(cross, c);
        if (cross_len(f.children[i].sizing()).is_fill()) return;
        rigid_cross = std::max(rigid_cross, c);
        any_rigid = true;
    };

    // First pass: children of a fixed or shrinking length along the axis.
    for (std::size_t i = 0; i < n; ++i) {
        float mf = main_len(f.children[i].sizing()).fill_factor();
        if (mf > 0) {
            fill_sum += mf;
            continue;
        }
        nodes[i] = context.layout(f.children[i], Limits::up_to(pack(std::max(available, 0.0f), max_cross)));
        available -= main_of(nodes[i].bounds.size());
        note_cross(i);
    }
    // Second pass: the space left is shared by the filling children in proportion to their portions.
    const float free_space = std::max(available, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        float mf = main_len(f.children[i].sizing()).fill_factor();
        if (mf == 0) continue;
        float max_main = free_space * mf / fill_sum;
        float min_main = std::isfinite(max_main) ? max_main : 0;
        nodes[i] = context.layout(f.children[i], {pack(min_main, 0), pack(max_main, max_cross)});
        note_cross(i);
    }

    // Across an unbounded limit, the children that fill across were laid out at their own size: they now take
    // the cross size of the largest child that does not fill across (a long text in a filling column must not
    // stretch the card beside it), or of the largest of all when every child fills across.
    if (cross_unbounded) {
        if (any_rigid) cross = rigid_cross;
        for (std::size_t i = 0; i < n; ++i) {
            if (!cross_len(f.children[i].sizing()).is_fill()) continue;
            const float main = main_of(nodes[i].bounds.size());
            nodes[i] = context.layout(f.children[i], Limits::exactly(pack(main, cross)));
        }
    }

    float main_total = spacing_total;
    for (const auto& child : nodes) main_total += main_of(child.bounds.size());
    const Size inner = lim.resolve(sizing, pack(main_total, cross));
    LayoutNode out = leaf(node, {inner.width + f.padding.horizontal(), inner.height + f.padding.vertical()});

    float pos = horizontal ? f.padding.left : f.padding.top;
    const float cross_start = horizontal ? f.padding.top : f.padding.left;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) pos += f.spacing;
        Size s = nodes[i].bounds.size();
        float c = cross_start + align_offset(horizontal ? f.align_y : f.align_x, cross_of(inner) - cross_of(s));
        nodes[i].bounds.x = horizontal ? pos : c;
        nodes[i].bounds.y = horizontal ? c : pos;
        pos += main_of(s);
    }
    out.children = std::move(nodes);
    return out;
}

void Behavior<FlexNode>::draw(const FlexNode& flex, DrawContext& context, const LayoutNode& node) {
    context.draw_children(node, context.text_color(), flex.clip);
}

}  // namespace qm::ui
