/*
 * Works out scroll geometry along one axis from the laid-out node: its bounds are the viewport and
 * its first child is the content. The stored offset counts from the end under anchor_end and from
 * the start otherwise, so readers go through actual_offset. scroll_to is the one function here
 * that changes anything, writing the state and shifting the child together.
 */
#include "ui/scrollable.hpp"

#include <algorithm>

namespace qm::ui::scroll {
namespace {

bool vertical(const ScrollableNode& s) { return s.axis == Axis::Vertical; }

}  // namespace

float viewport_length(const ScrollableNode& s, const LayoutNode& node) {
    return vertical(s) ? node.bounds.height : node.bounds.width;
}

float content_length(const ScrollableNode& s, const LayoutNode& node) {
    if (node.children.empty()) return 0;
    return vertical(s) ? node.children[0].bounds.height : node.children[0].bounds.width;
}

float max_offset(const ScrollableNode& s, const LayoutNode& node) {
    return std::max(0.0f, content_length(s, node) - viewport_length(s, node));
}

float actual_offset(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node) {
    const float max = max_offset(s, node);
    const float offset = std::clamp(state.offset, 0.0f, max);
    // With content 500 and viewport 200 the maximum is 300: a stored 0 under anchor_end reads as
    // 300, so the view stays at the end as content grows.
    return s.anchor_end ? max - offset : offset;
}

bool scroll_to(const ScrollableNode& s, ScrollState& state, LayoutNode& node, float from_start) {
    const float max = max_offset(s, node);
    const float target = std::clamp(from_start, 0.0f, max);
    state.offset = s.anchor_end ? max - target : target;
    // The child's bounds already carry the shift in `applied`, so only the difference is moved;
    // the two must change together or the content drifts. Even when this returns false,
    // state.offset has been rewritten to its clamped value.
    const float delta = target - state.applied;
    if (delta == 0) return false;
    if (!node.children.empty()) node.children[0].translate(vertical(s) ? Vector{0, -delta} : Vector{-delta, 0});
    state.applied = target;
    return true;
}

std::optional<Rect> rail(const ScrollableNode& s, const LayoutNode& node) {
    if (max_offset(s, node) <= 0) return std::nullopt;
    const Rect b = node.bounds;
    if (vertical(s)) return Rect{b.right() - s.scrollbar_width, b.y, s.scrollbar_width, b.height};
    return Rect{b.x, b.bottom() - s.scrollbar_width, b.width, s.scrollbar_width};
}

std::optional<Rect> scroller(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node) {
    const auto r = rail(s, node);
    if (!r) return std::nullopt;
    const float view = viewport_length(s, node), content = content_length(s, node), max = max_offset(s, node);
    const float rail_length = vertical(s) ? r->height : r->width;
    // A rail exists only when content exceeds the viewport, so neither division here meets zero.
    // Rail and view 200 with content 1000 give length 40; content 5000 would give 8, raised to 16
    // but never beyond the rail.
    const float length = std::min(rail_length, std::max(16.0f, rail_length * view / content));
    // The scroller travels the rail less its own length: with length 40, offset 400 of 800 starts
    // it at 80.
    const float start = (rail_length - length) * actual_offset(s, state, node) / max;
    const float inset = (s.scrollbar_width - s.scroller_width) / 2;
    if (vertical(s)) return Rect{r->x + inset, r->y + start, s.scroller_width, length};
    return Rect{r->x + start, r->y + inset, length, s.scroller_width};
}

Viewport viewport(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node) {
    Viewport v;
    v.bounds = node.bounds;
    v.content = node.children.empty() ? Size{} : node.children[0].bounds.size();
    const float offset = actual_offset(s, state, node), max = max_offset(s, node);
    const float relative = max > 0 ? offset / max : 0;
    v.offset = vertical(s) ? Vector{0, offset} : Vector{offset, 0};
    v.relative = vertical(s) ? Vector{0, relative} : Vector{relative, 0};
    return v;
}

}  // namespace qm::ui::scroll
