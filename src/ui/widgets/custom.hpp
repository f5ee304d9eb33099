// A widget of our own (widget.hpp) in the tree: it sizes, lays out and draws itself, keeps a state of its own
// (matched by the widget's type) and handles events through its virtual functions.
#pragma once

#include <any>

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

template <>
struct Behavior<WidgetNode> : BehaviorDefaults {
    using State = std::any;
    // A widget of our own may draw its children anywhere.
    static constexpr bool CONFINES_CHILDREN = false;

    static std::size_t type_tag(const WidgetNode& widget);
    static std::any initial_state(const WidgetNode& widget);
    static Sizing sizing(const WidgetNode& widget);
    static LayoutNode layout(const WidgetNode& widget, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const WidgetNode& widget, DrawContext& context, const LayoutNode& node);
    static EventStatus on_event(const WidgetNode& widget, std::any& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const WidgetNode& widget, const std::any& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const WidgetNode& widget, const LayoutNode& node, Point point);
};

}  // namespace qm::ui
