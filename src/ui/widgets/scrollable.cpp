/*
 * Lays the content out at full length along one axis and shifts its node to show a part of it. The
 * state keeps two numbers: offset, counted from the anchored end, and applied, the shift the
 * content node carries now. Drags and wheel turns both go through scroll_to, which updates the two
 * together and moves the node by the difference. A fresh layout has no shift, so rebuilt must run
 * on it before the kept position shows. The rail and scroller are computed from the bounds
 * whenever needed, so drawing and hit tests agree.
 */
#include "ui/widgets/scrollable.hpp"

#include <algorithm>

#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/state.hpp"

namespace qm::ui {
namespace scroll {
namespace {

bool vertical(const ScrollableNode& s) { return s.axis == Axis::Vertical; }

// The content moved: the application hears of it, and the frame is drawn again.
void moved(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node, Shell& shell) {
    // Must run after scroll_to, since the message reports the position from the updated state.
    if (s.on_scroll) shell.publish(s.on_scroll(viewport(s, state, node)));
    shell.request_redraw();
}

}  // namespace

float viewport_length(const ScrollableNode& s, const LayoutNode& node) {
    return vertical(s) ? node.bounds.height : node.bounds.width;
}

float content_length(const ScrollableNode& s, const LayoutNode& node) {
    // Without a laid-out child the length is zero, so there is nothing to scroll.
    if (node.children.empty()) return 0;
    return vertical(s) ? node.children[0].bounds.height : node.children[0].bounds.width;
}

float max_offset(const ScrollableNode& s, const LayoutNode& node) {
    // Content of 1000 in a view of 400 can move by 600. Shorter content gives 0, which also keeps
    // the upper bound of the clamps from going below the lower.
    return std::max(0.0f, content_length(s, node) - viewport_length(s, node));
}

// The distance from the start, whichever end is anchored. Anchored at the end, a stored 0 with a
// maximum of 600 gives 600; if the content grows by 200 it gives 800, so the view stays at the
// end.
float actual_offset(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node) {
    const float max = max_offset(s, node);
    const float offset = std::clamp(state.offset, 0.0f, max);
    return s.anchor_end ? max - offset : offset;
}

// Takes a distance from the start, clamps it, and returns whether the content moved, so callers
// can skip the message and redraw at the ends.
bool scroll_to(const ScrollableNode& s, ScrollState& state, LayoutNode& node, float from_start) {
    const float max = max_offset(s, node);
    const float target = std::clamp(from_start, 0.0f, max);
    state.offset = s.anchor_end ? max - target : target;
    // Nodes are moved by the difference, not to a place: from an applied 100 to a target of 250
    // the content shifts by -150, towards the start.
    const float delta = target - state.applied;
    if (delta == 0) return false;
    if (!node.children.empty()) node.children[0].translate(vertical(s) ? Vector{0, -delta} : Vector{-delta, 0});
    state.applied = target;
    return true;
}

float bar_room(const ScrollableNode& s) {
    // The wider of the two bars with a margin on each side: widths 10 and 6 with a margin of 2
    // need 14.
    return std::max(s.scrollbar_width, s.scroller_width) + 2 * s.scrollbar_margin;
}

// Empty when nothing can scroll. A rail therefore means that the maximum offset is above zero,
// which scroller relies on for its division.
std::optional<Rect> rail(const ScrollableNode& s, const LayoutNode& node) {
    if (max_offset(s, node) <= 0) return std::nullopt;
    const Rect b = node.bounds;
    // The rail lies in the middle of the bar's room at the edge, the margins on both sides of it.
    const float from_edge = bar_room(s) / 2 + s.scrollbar_width / 2;
    // With a room of 14 and a rail of 10, the rail starts 12 from the edge and ends 2 from it.
    if (vertical(s)) return Rect{b.right() - from_edge, b.y, s.scrollbar_width, b.height};
    return Rect{b.x, b.bottom() - from_edge, b.width, s.scrollbar_width};
}

std::optional<Rect> scroller(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node) {
    const auto r = rail(s, node);
    if (!r) return std::nullopt;
    const float view = viewport_length(s, node), content = content_length(s, node), max = max_offset(s, node);
    const float rail_length = vertical(s) ? r->height : r->width;
    // The scroller takes the share of the rail that the view takes of the content: a rail and view
    // of 400 over 1000 give 160. Long content would make it tiny, so it stays at least 16, but no
    // longer than the rail.
    const float length = std::min(rail_length, std::max(16.0f, rail_length * view / content));
    // Maps the offset to the travel left over: with 240 free and an offset of 300 out of 600, the
    // scroller starts at 120.
    const float start = (rail_length - length) * actual_offset(s, state, node) / max;
    // Centres the scroller across the rail; negative when the scroller is the wider one.
    const float inset = (s.scrollbar_width - s.scroller_width) / 2;
    if (vertical(s)) return Rect{r->x + inset, r->y + start, s.scroller_width, length};
    return Rect{r->x + start, r->y + inset, length, s.scroller_width};
}

Viewport viewport(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node) {
    Viewport v;
    v.bounds = node.bounds;
    v.content = node.children.empty() ? Size{} : node.children[0].bounds.size();
    // Anchored at the end, the offset counts from the end.
    const float max = max_offset(s, node);
    // Turns the distance from the start back into one from the anchor: at 450 of 600, anchored at
    // the end, the offset is 150 and the relative offset 0.25.
    const float offset = s.anchor_end ? max - actual_offset(s, state, node) : actual_offset(s, state, node);
    const float relative = max > 0 ? offset / max : 0;
    v.offset = vertical(s) ? Vector{0, offset} : Vector{offset, 0};
    v.relative = vertical(s) ? Vector{0, relative} : Vector{relative, 0};
    return v;
}

}  // namespace scroll

ScrollableStyle default_scrollable_style(const Theme& theme, ScrollableStatus status) {
    ScrollableStyle s;
    s.rail = Color::transparent();
    // Hovered and dragged share the stronger shade.
    s.scroller = theme.text.with_alpha(status.kind == ScrollableStatus::Kind::Active ? 0.25f : 0.45f);
    s.scroller_border.radius = 4;
    return s;
}

// Only the axis that does not scroll can be made to fill by the content.
Sizing Behavior<ScrollableNode>::sizing(const ScrollableNode& n) {
    const Sizing c = n.content.sizing();
    return n.axis == Axis::Vertical ? Sizing{n.width.enclose(c.width), n.height} : Sizing{n.width, n.height.enclose(c.height)};
}

LayoutNode Behavior<ScrollableNode>::layout(const ScrollableNode& sc, const Node& node, const Limits& limits,
                                            LayoutContext& context) {
    const Limits lim = limits.width(node.sizing.width).height(node.sizing.height);
    // Unbounded along the axis that scrolls; the content keeps its own size there. A bar beside the content
    // takes its room and the gap from the other axis.
    const float beside = sc.scrollbar_gap ? scroll::bar_room(sc) + *sc.scrollbar_gap : 0;
    // A box narrower than the bar leaves the content zero, not a negative limit.
    auto less = [&](float v) { return std::max(0.0f, v - beside); };
    const Limits inner = sc.axis == Axis::Vertical
                             ? Limits{{less(lim.min.width), 0}, {less(lim.max.width), UNBOUNDED}}
                             : Limits{{0, less(lim.min.height)}, {UNBOUNDED, less(lim.max.height)}};
    LayoutNode child = context.layout(sc.content, inner);
    // The bar's room goes back on, so a shrinking box fits both: content 200 wide with a room of
    // 14 and a gap of 6 asks for 220.
    Size wanted = child.bounds.size();
    (sc.axis == Axis::Vertical ? wanted.width : wanted.height) += beside;
    // The node is held to the limits while the child keeps its full length; the difference between
    // them is what scrolls.
    LayoutNode out = leaf(node, lim.resolve(node.sizing, wanted));
    out.children.push_back(std::move(child));
    return out;
}

void Behavior<ScrollableNode>::draw(const ScrollableNode& sc, DrawContext& context, const LayoutNode& node) {
    const std::optional<Point> seen = context.cursor();
    // The content is drawn first so that the bar lies over it, and it gets no cursor while the
    // pointer is on the rail.
    context.draw_children(node, context.text_color(), true, content_cursor(sc, node, seen));
    const auto rail = scroll::rail(sc, node);
    if (!rail) return;
    ScrollState idle;  // drawn without kept state: the content lies at its start
    // Anchored at the end, the start is the largest offset, not zero.
    idle.offset = sc.anchor_end ? scroll::max_offset(sc, node) : 0;
    const ScrollState* state = context.state_of<ScrollState>();
    const ScrollState& st = state ? *state : idle;
    ScrollableStatus status;
    // Dragging comes first, because a held scroller may have the pointer far from the rail.
    if (st.dragging) status.kind = ScrollableStatus::Kind::Dragged;
    else if (seen && node.bounds.contains(*seen)) status = {ScrollableStatus::Kind::Hovered, rail->contains(*seen)};
    const ScrollableStyle s = sc.style ? sc.style(context.theme(), status) : default_scrollable_style(context.theme(), status);
    context.fill_quad(*rail, s.rail, s.rail_border);
    // The scroller exists whenever the rail does, which was checked above.
    context.fill_quad(*scroll::scroller(sc, st, node), s.scroller, s.scroller_border);
}

void Behavior<ScrollableNode>::rebuilt(const ScrollableNode& sc, ScrollState& state, LayoutNode& node) {
    // The new nodes lie unshifted. Had applied stayed at 250, scroll_to would find no difference
    // and leave the content at its start.
    state.applied = 0;
    scroll::scroll_to(sc, state, node, scroll::actual_offset(sc, state, node));
}

std::optional<Point> Behavior<ScrollableNode>::content_cursor(const ScrollableNode& sc, const LayoutNode& node,
                                                              std::optional<Point> cursor) {
    if (!cursor) return cursor;
    const auto rail = scroll::rail(sc, node);
    // Content scrolled out of view still has bounds outside the box, so the cursor is hidden from
    // it there, as it is under the rail.
    if (!node.bounds.contains(*cursor) || (rail && rail->contains(*cursor))) return std::nullopt;
    return cursor;
}

EventStatus Behavior<ScrollableNode>::on_event_before(const ScrollableNode& sc, ScrollState& st, LayoutNode& n,
                                                      const Event& e, std::optional<Point> cursor, Shell& shell) {
    // Wheel turns are left to on_event.
    if (std::holds_alternative<WheelScrolled>(e)) return EventStatus::Ignored;
    const bool vertical = sc.axis == Axis::Vertical;
    auto along = [&](Point p) { return vertical ? p.y : p.x; };
    // The scroller follows the pointer, held where it was grabbed.
    auto drag_to = [&](Point p) {
        const Rect rail = *scroll::rail(sc, n);
        const Rect bar = *scroll::scroller(sc, st, n);
        // With 240 free, a pointer 200 along the rail and a grab of 80, the scroller starts at
        // 120, which is 120 / 240 of the maximum offset. Results beyond the ends are clamped by
        // scroll_to; a scroller as long as the rail has no travel and would divide by zero.
        const float free = vertical ? rail.height - bar.height : rail.width - bar.width;
        const float start = along(p) - st.grab - (vertical ? rail.y : rail.x);
        if (free > 0 && scroll::scroll_to(sc, st, n, start / free * scroll::max_offset(sc, n))) {
            scroll::moved(sc, st, n, shell);
        }
    };
    if (const auto* p = std::get_if<MousePressed>(&e); p && p->button == MouseButton::Left && cursor) {
        const auto rail = scroll::rail(sc, n);
        if (!rail || !rail->contains(*cursor)) return EventStatus::Ignored;
        const Rect bar = *scroll::scroller(sc, st, n);
        const float bar_length = vertical ? bar.height : bar.width;
        st.dragging = true;
        if (bar.contains(*cursor)) {
            // The distance into the scroller, so that it does not jump on the first move: a
            // scroller at 120 pressed at 150 keeps 30.
            st.grab = along(*cursor) - (vertical ? bar.y : bar.x);
        } else {  // a press on the rail brings the scroller's middle there
            st.grab = bar_length / 2;
            drag_to(*cursor);
        }
        // Needed even if the content did not move, as the bar now takes its dragged look.
        shell.request_redraw();
        return EventStatus::Captured;
    }
    // The held scroller follows the pointer wherever it is, outside the window too, and stops at the ends.
    if (const auto* m = std::get_if<MouseMoved>(&e); m && st.dragging) {
        drag_to(m->position);
        return EventStatus::Captured;
    }
    // Releases that end no drag are left to others.
    if (const auto* r = std::get_if<MouseReleased>(&e); r && r->button == MouseButton::Left && st.dragging) {
        st.dragging = false;
        shell.request_redraw();
        return EventStatus::Captured;
    }
    // The release may go to another window, so the drag ends here.
    if (std::holds_alternative<WindowUnfocused>(e)) st.dragging = false;
    return EventStatus::Ignored;
}

EventStatus Behavior<ScrollableNode>::on_event(const ScrollableNode& sc, ScrollState& st, LayoutNode& n, const Event& e,
                                               std::optional<Point> cursor, Shell& shell) {
    const auto* w = std::get_if<WheelScrolled>(&e);
    if (!w) return EventStatus::Ignored;
    // With nothing to scroll, the wheel turn is left for others to take.
    if (!cursor || !n.bounds.contains(*cursor) || scroll::max_offset(sc, n) <= 0) return EventStatus::Ignored;
    // A horizontal area uses the sideways delta, or the vertical one when that is zero, so an
    // ordinary wheel moves it too.
    float d = sc.axis == Axis::Vertical ? w->delta.y : (w->delta.x != 0 ? w->delta.x : w->delta.y);
    // Deltas not given in pixels are scaled to them.
    if (!w->pixels) d *= scroll::LINE;
    // A positive delta moves towards the start: from 300, a delta of 40 leads to 260.
    if (scroll::scroll_to(sc, st, n, scroll::actual_offset(sc, st, n) - d)) {
        scroll::moved(sc, st, n, shell);
    }
    // Captured even when already at an end, so the turn is not passed on there.
    return EventStatus::Captured;
}

std::optional<CursorShape> Behavior<ScrollableNode>::interaction(const ScrollableNode& sc, const ScrollState&,
                                                                 const LayoutNode& node, Point cursor) {
    const auto rail = scroll::rail(sc, node);
    if (rail && rail->contains(cursor)) return CursorShape::Arrow;
    return std::nullopt;
}

bool Behavior<ScrollableNode>::takes_press(const ScrollableNode& sc, const LayoutNode& node, Point point) {
    const auto rail = scroll::rail(sc, node);
    // Claims the rail alone, matching the presses that on_event_before captures.
    return rail && rail->contains(point);
}

}  // namespace qm::ui
