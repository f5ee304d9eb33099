#include "ui/widgets/lazy.hpp"

#include <cassert>

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

LayoutNode Behavior<LazyNode>::layout(const LazyNode& lazy, const Node& node, const Limits& limits, LayoutContext& context) {
    LazyCache* cache = context.lazy();
    LayoutNode out;
    if (const LazyCache::Entry* kept = cache ? cache->find(lazy, limits) : nullptr) {
        out = leaf(node, kept->node.bounds.size());
        out.built = kept->built;
        out.children.push_back(kept->node);  // a copy: scrolling and placing move the nodes of this frame only
        return out;
    }
    Element built = lazy.view ? lazy.view() : Element();
    // The parent shares its room by the sizing this element declared: it must fill as the content does.
    assert(built.sizing().width.fill_factor() == node.sizing.width.fill_factor() &&
           built.sizing().height.fill_factor() == node.sizing.height.fill_factor());
    LayoutNode content = context.layout(built, limits);
    out = leaf(node, content.bounds.size());
    if (cache) cache->keep(lazy, limits, built, content);
    out.built = std::move(built);
    out.children.push_back(std::move(content));
    return out;
}

void Behavior<LazyNode>::draw(const LazyNode&, DrawContext& context, const LayoutNode& node) {
    context.draw_children(node, context.text_color());
}

}  // namespace qm::ui
