// The interface of widgets of our own (the memory slider, the log view's wrapper): they size, lay out and
// draw themselves, may hold children laid out and drawn through the contexts they are given, keep a state of
// their own across rebuilds (matched by the widget's type), and handle events.
#pragma once

#include <any>
#include <optional>
#include <string_view>

#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/state.hpp"

namespace qm::ui {

// The scroll operations a widget may run on the scrollables below it in its step after layout (the same as
// the task operations of that id, limited to the widget's own subtree).
class ScrollOperations {
public:
    virtual ~ScrollOperations() = default;
    virtual bool scroll_by(std::string_view id, Vector amount) = 0;
    virtual bool snap_to(std::string_view id, Vector relative) = 0;
};

class Widget {
public:
    virtual ~Widget() = default;
    // What the widget asks for along each axis.
    virtual Sizing sizing() const = 0;
    // A node whose bounds start at (0, 0); children, when there are any, are placed relative to it.
    virtual LayoutNode layout(const Limits& limits, LayoutContext& context) const = 0;
    // Draws the widget in the window-coordinate bounds of its node; its state is `context.widget_state()`.
    virtual void draw(DrawContext& context, const LayoutNode& node) const = 0;

    // The state a new instance starts with (kept while the same type of widget stays at this place).
    virtual std::any initial_state() const { return {}; }
    // Handles an event; `cursor` is the pointer unless it is outside the window or hidden by a layer above.
    virtual EventStatus on_event(std::any& /*state*/, const Event& /*event*/, const LayoutNode& /*node*/,
                                 std::optional<Point> /*cursor*/, Shell& /*shell*/) const {
        return EventStatus::Ignored;
    }
    // The pointer's shape over the widget.
    virtual CursorShape interaction(const std::any& /*state*/, const LayoutNode& /*node*/,
                                    std::optional<Point> /*cursor*/) const {
        return CursorShape::Arrow;
    }
    // Whether a left press at this point is the widget's (it then hides the pointer from the layers beneath).
    virtual bool takes_press(const LayoutNode& /*node*/, Point /*point*/) const { return false; }
    // After the tree is laid out and the kept state matched to it, before the frame is drawn: the widget reads
    // its kept state and its children's laid-out sizes, and may move the scrollables below it.
    virtual void after_layout(std::any& /*state*/, LayoutNode& /*node*/, ScrollOperations& /*scroll*/) const {}
    // Whether the widget holds a drag now: it then sees the pointer wherever it is in the window, even where a
    // scrollable around it or a layer above would hide it.
    virtual bool holds_pointer(const std::any& /*state*/) const { return false; }
};

}  // namespace qm::ui
