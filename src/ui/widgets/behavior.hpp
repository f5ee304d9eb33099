// How each built-in kind of element behaves: its sizing, layout, drawing, kept state and events. Every kind
// has one file pair in ui/widgets/ that specialises `Behavior` for its record (element.hpp) and holds all of
// that kind's code; what a kind does not do it takes from `BehaviorDefaults`. The generic walks (layout.cpp,
// render.cpp, interface.cpp) reach a kind through `std::visit` on the element, so every call is resolved at
// compile time. A new kind: its record in element.hpp and Node::Kind, its state (if any) in StateNode, its
// file pair here, and its header in widgets.hpp.
//
// What a specialisation provides (K is the record, State its kept state):
//   static Sizing sizing(const K&);                                         what it asks for along each axis
//   static LayoutNode layout(const K&, const Node&, const Limits&, LayoutContext&);
//                                         its node, bounds from (0, 0), children placed relative to it
//   static void draw(const K&, DrawContext&, const LayoutNode&);           its look and its children
// and, when it differs from the defaults below, any of the others.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <variant>

#include "ui/events.hpp"
#include "ui/types.hpp"

namespace qm::ui {

class DrawContext;
class LayoutContext;
class Shell;
struct Limits;
struct LayoutNode;
struct Node;

template <class Kind>
struct Behavior;

// The behaviour of a kind as a visitor's `decltype(kind)` names it.
template <class Kind>
using BehaviorOf = Behavior<std::decay_t<Kind>>;

struct BehaviorDefaults {
    // The state kept for the element across rebuilds (std::monostate: none).
    using State = std::monostate;
    // The children are layers over each other: the pointer reaches them from the top, a layer that takes
    // presses under the pointer hides it from the layers beneath, and what one layer captures the ones beneath
    // never see.
    static constexpr bool LAYERED = false;
    // The children lie inside the element's bounds: a point outside it reaches none of them.
    static constexpr bool CONFINES_CHILDREN = true;

    // What else, besides the kind, must stay the same for the kept state to survive a rebuild (0: nothing).
    template <class K>
    static std::size_t type_tag(const K&) { return 0; }
    template <class K>
    static auto initial_state(const K&) { return typename Behavior<K>::State{}; }
    // After a rebuild matched the kept state (its children's first) to the new layout.
    template <class K, class S>
    static void rebuilt(const K&, S&, LayoutNode&) {}

    // The pointer as the children see it.
    template <class K>
    static std::optional<Point> content_cursor(const K&, const LayoutNode&, std::optional<Point> cursor) {
        return cursor;
    }
    // An event before the children see it (for what lies over the content); Captured stops it there.
    template <class K, class S>
    static EventStatus on_event_before(const K&, S&, LayoutNode&, const Event&, std::optional<Point>, Shell&) {
        return EventStatus::Ignored;
    }
    // An event that no child captured. `cursor` is the pointer unless it is outside the window or hidden by a
    // layer above.
    template <class K, class S>
    static EventStatus on_event(const K&, S&, LayoutNode&, const Event&, std::optional<Point>, Shell&) {
        return EventStatus::Ignored;
    }
    // The pointer's shape at a point inside the element when the element reacts to the pointer there; nothing
    // when it does not (the pointer then looks at what lies beneath).
    template <class K, class S>
    static std::optional<CursorShape> interaction(const K&, const S&, const LayoutNode&, Point) {
        return std::nullopt;
    }
    // Whether a left press at the point (window coordinates) is the element's own.
    template <class K>
    static bool takes_press(const K&, const LayoutNode&, Point) { return false; }
};

}  // namespace qm::ui
