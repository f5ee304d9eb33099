// A field showing the chosen option; a press opens a menu of all the options over everything else, and a
// press on one sends the list's message with its position. The menu is an overlay: the interface draws it
// over everything else and lets it see pointer events first while it is open.
#pragma once

#include <optional>

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

struct PickListState {
    bool open = false;
    std::optional<std::size_t> hovered;  // the menu row under the pointer
};

template <>
struct Behavior<PickListNode> : BehaviorDefaults {
    using State = PickListState;
    static Sizing sizing(const PickListNode& list) { return {list.width, Shrink}; }
    // The field keeps the shaped placeholder and, in its children, the shaped options (for the field and its
    // menu): nothing is shaped while drawing.
    static LayoutNode layout(const PickListNode& list, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const PickListNode& list, DrawContext& context, const LayoutNode& node);
    static EventStatus on_event(const PickListNode& list, PickListState& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const PickListNode& list, const PickListState& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const PickListNode& list, const LayoutNode& node, Point point);
};

namespace pick {

float row_height(const PickListNode& list);
// Below the field, or above it when the window has no room below.
Rect menu_bounds(const PickListNode& list, const LayoutNode& field, Size window);
std::optional<std::size_t> row_at(const PickListNode& list, Rect menu, Point point);

// An event seen by the open menu (of these bounds) before anything else: it takes the pointer inside it.
EventStatus on_menu_event(const PickListNode& list, PickListState& state, Rect menu, const Event& event,
                          std::optional<Point> cursor, Shell& shell);
void draw_menu(DrawContext& context, const PickListNode& list, const PickListState& state, const LayoutNode& field,
               Rect menu);

}  // namespace pick
}  // namespace qm::ui
