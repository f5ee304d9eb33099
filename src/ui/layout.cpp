/*
 * Turns an element tree into positioned rectangles. Each element goes through a LayoutContext to
 * the behaviour of its kind, which can lay out its content through the same context. Bounds stay
 * relative to the parent until one last pass adds the origins up into window coordinates, the form
 * takes_press expects. The Limits operations and the padded, wrapped and picture helpers hold the
 * shared size arithmetic.
 */
#include "ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include "ui/sweep.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {
namespace {

// Filling takes the whole upper limit, but an infinite one falls back to the content's size. With
// limits 0 to 300 and content of 120, Fill gives 300, Shrink 120 and a Fixed 400 is cut to 300.
float resolve_axis(Length l, float lo, float hi, float intrinsic) {
    switch (l.kind) {
        case Length::Kind::Fill:
        case Length::Kind::FillPortion:
            return std::isfinite(hi) ? hi : std::clamp(intrinsic, lo, hi);
        case Length::Kind::Shrink: return std::clamp(intrinsic, lo, hi);
        case Length::Kind::Fixed: return std::clamp(l.value, lo, hi);
    }
    return intrinsic;
}

// The node moves before its children, which add its already absolute corner. A second run over the
// same tree would add the origins again.
void absolutize(LayoutNode& node, Point origin) {
    node.bounds.x += origin.x;
    node.bounds.y += origin.y;
    for (auto& c : node.children) absolutize(c, {node.bounds.x, node.bounds.y});
}

}  // namespace

Size fit_size(ContentFit fit, Size content, Size box) {
    if (fit == ContentFit::Fill || content.width <= 0 || content.height <= 0) return box;
    float sx = box.width / content.width;
    float sy = box.height / content.height;
    // Content of 200 × 100 in a box of 100 × 100 has scales 0.5 and 1: Cover takes 1 and overflows
    // the width, Contain takes 0.5 and gives 100 × 50.
    float s = fit == ContentFit::Cover ? std::max(sx, sy) : std::min(sx, sy);
    // A box without bounds gives an infinite scale, so the content keeps its own size.
    if (!std::isfinite(s)) return content;
    return {content.width * s, content.height * s};
}

LayoutNode padded(const Node& node, const Element& content, const Limits& limits, Padding pad, Align align_x,
                  Align align_y, LayoutContext& context) {
    // The lower limit is dropped so that small content stays small and can be aligned in the room
    // left over.
    LayoutNode child = context.layout(content, limits.shrink(pad).loose());
    const Size inner = child.bounds.size();
    LayoutNode out = leaf(node, limits.resolve(node.sizing, {inner.width + pad.horizontal(), inner.height + pad.vertical()}));
    child.bounds.x = pad.left + align_offset(align_x, out.bounds.width - pad.horizontal() - inner.width);
    child.bounds.y = pad.top + align_offset(align_y, out.bounds.height - pad.vertical() - inner.height);
    out.children.push_back(std::move(child));
    return out;
}

LayoutNode wrapped(const Node& node, const Element& content, const Limits& limits, LayoutContext& context) {
    LayoutNode child = context.layout(content, limits);
    LayoutNode out = leaf(node, child.bounds.size());
    child.bounds.x = child.bounds.y = 0;
    out.children.push_back(std::move(child));
    return out;
}

LayoutNode picture(const Node& node, const Limits& limits, Size content, ContentFit fit) {
    const Sizing sizing = node.sizing;
    const Limits lim = limits.width(sizing.width).height(sizing.height);
    const Size raw = lim.resolve(sizing, content);
    // Fitting comes after the limits: 200 × 100 content shrinking on both axes within 100 × 100
    // resolves to 100 × 100, then Contain makes the node 100 × 50.
    const Size full = fit_size(fit, content, raw);
    return leaf(node, {sizing.width.kind == Length::Kind::Shrink ? full.width : raw.width,
                       sizing.height.kind == Length::Kind::Shrink ? full.height : raw.height});
}

Limits Limits::width(Length l) const {
    if (l.kind != Length::Kind::Fixed) return *this;
    float w = std::clamp(l.value, min.width, max.width);
    return {{w, min.height}, {w, max.height}};
}

Limits Limits::height(Length l) const {
    if (l.kind != Length::Kind::Fixed) return *this;
    float h = std::clamp(l.value, min.height, max.height);
    return {{min.width, h}, {max.width, h}};
}

Limits Limits::max_width(float w) const {
    Limits r = *this;
    // The cap never goes below the minimum, because std::clamp needs ordered limits.
    r.max.width = std::max(min.width, std::min(max.width, w));
    return r;
}

Limits Limits::max_height(float h) const {
    Limits r = *this;
    r.max.height = std::max(min.height, std::min(max.height, h));
    return r;
}

Limits Limits::shrink(Padding p) const {
    auto sub = [](float v, float by) { return std::max(0.0f, v - by); };
    return {{sub(min.width, p.horizontal()), sub(min.height, p.vertical())},
            {sub(max.width, p.horizontal()), sub(max.height, p.vertical())}};
}

Size Limits::resolve(Sizing sizing, Size intrinsic) const {
    return {resolve_axis(sizing.width, min.width, max.width, intrinsic.width),
            resolve_axis(sizing.height, min.height, max.height, intrinsic.height)};
}

bool takes_press(const LayoutNode& node, Point point) {
    if (node.element) {
        const bool inside = node.bounds.contains(point);
        // Three answers: false ends the search below a confining element the point misses, true
        // claims the press, and nothing leaves the decision to the children.
        const auto own = std::visit(
            [&](const auto& kind) -> std::optional<bool> {
                using B = BehaviorOf<decltype(kind)>;
                if (!inside && B::CONFINES_CHILDREN) return false;
                if (B::takes_press(kind, node, point)) return true;
                return std::nullopt;
            },
            node.element->kind);
        if (own) return *own;
    }
    for (const auto& child : node.children)
        if (takes_press(child, point)) return true;
    return false;
}

// Every descendant moves by the same amount, which suits window coordinates; with parent-relative
// bounds the shift would add up with depth.
void LayoutNode::translate(Vector by) {
    bounds.x += by.x;
    bounds.y += by.y;
    for (auto& c : children) c.translate(by);
}

LayoutNode LayoutContext::layout(const Element& element, const Limits& limits) {
    // An empty element still fills the minimum its parent demands, and its node keeps a null
    // element pointer.
    if (!element) {
        LayoutNode empty;
        empty.bounds = {0, 0, limits.min.width, limits.min.height};
        return empty;
    }
    const Node& node = *element.node();
    return std::visit(
        [&](const auto& kind) { return BehaviorOf<decltype(kind)>::layout(kind, node, limits, *this); },
        node.kind);
}

std::size_t LazyCache::Hash::operator()(const Probe& p) const {
    std::size_t seed = std::hash<std::string_view>{}(p.key) ^ (p.view_type.hash_code() * 31);
    for (float v : {p.limits.min.width, p.limits.min.height, p.limits.max.width, p.limits.max.height})
        seed = seed * 1000003u ^ std::hash<float>{}(v);
    return seed;
}

const LazyCache::Entry* LazyCache::find(const LazyNode& lazy, const Limits& limits) {
    const auto it = entries_.find(Probe{lazy.view_type, lazy.key, limits});
    if (it == entries_.end()) return nullptr;
    // Marks the entry as asked for, so the next trim keeps it.
    it->second.used = true;
    return &it->second;
}

void LazyCache::keep(const LazyNode& lazy, const Limits& limits, Element built, LayoutNode node) {
    entries_.insert_or_assign(Key{lazy.view_type, lazy.key, limits}, Entry{std::move(built), std::move(node), true});
}

void LazyCache::trim() { sweep_unused(entries_); }

LayoutNode layout(const Element& root, Size window, TextCache& text, LazyCache* lazy) {
    LayoutContext ctx(text, lazy);
    LayoutNode node = ctx.layout(root, Limits::up_to(window));
    absolutize(node, {0, 0});
    node.tree = root;
    return node;
}

}  // namespace qm::ui
