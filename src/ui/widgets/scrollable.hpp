// Content taller (or wider) than its box, scrolled by the wheel and by a scroll bar drawn over the content's
// edge (or laid out beside it, with a gap), and by the widget operations (scroll by, snap to). Below: the
// geometry its event handling, drawing and operations share — how far its content can move, where the rail and the scroller lie, the viewport it
// reports.
#pragma once

#include <optional>

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

struct ScrollState {
    float offset = 0;   // from the start, or from the end for a scrollable anchored there
    float applied = 0;  // how far the laid-out content is moved now (from the start)
    bool dragging = false;
    float grab = 0;  // where on the scroller the pointer holds it
};

template <>
struct Behavior<ScrollableNode> : BehaviorDefaults {
    using State = ScrollState;
    static Sizing sizing(const ScrollableNode& scrollable);
    static LayoutNode layout(const ScrollableNode& scrollable, const Node& node, const Limits& limits,
                             LayoutContext& context);
    static void draw(const ScrollableNode& scrollable, DrawContext& context, const LayoutNode& node);
    // A fresh layout has the content at the start: it moves to where the kept offset says.
    static void rebuilt(const ScrollableNode& scrollable, ScrollState& state, LayoutNode& node);
    // What is scrolled away is not under the pointer, nor what the scroll bar covers.
    static std::optional<Point> content_cursor(const ScrollableNode& scrollable, const LayoutNode& node,
                                               std::optional<Point> cursor);
    // The scroll bar comes before the content it lies over; the wheel comes after the content.
    static EventStatus on_event_before(const ScrollableNode& scrollable, ScrollState& state, LayoutNode& node,
                                       const Event& event, std::optional<Point> cursor, Shell& shell);
    static EventStatus on_event(const ScrollableNode& scrollable, ScrollState& state, LayoutNode& node,
                                const Event& event, std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const ScrollableNode& scrollable, const ScrollState& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const ScrollableNode& scrollable, const LayoutNode& node, Point point);
};

namespace scroll {

// Pixels per wheel line.
inline constexpr float LINE = 60;

float viewport_length(const ScrollableNode& s, const LayoutNode& node);
float content_length(const ScrollableNode& s, const LayoutNode& node);
// How far the content can move (0 when it fits).
float max_offset(const ScrollableNode& s, const LayoutNode& node);
// The offset from the start that the state stands for, within the limits.
float actual_offset(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node);

// Sets the offset from the start (clamped) and moves the laid-out content to it; true when it moved.
bool scroll_to(const ScrollableNode& s, ScrollState& state, LayoutNode& node, float from_start);

// The room the bar takes across: the wider of rail and scroller, and the margins on both sides.
float bar_room(const ScrollableNode& s);
// Nothing when the content fits.
std::optional<Rect> rail(const ScrollableNode& s, const LayoutNode& node);
std::optional<Rect> scroller(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node);

Viewport viewport(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node);

}  // namespace scroll
}  // namespace qm::ui
