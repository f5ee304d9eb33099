// The interface of widgets of our own (the memory slider, the log view's wrapper): they size, lay out and
// draw themselves, and may hold children laid out and drawn through the contexts they are given.
#pragma once

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {

class Widget {
public:
    virtual ~Widget() = default;
    // What the widget asks for along each axis.
    virtual Sizing sizing() const = 0;
    // A node whose bounds start at (0, 0); children, when there are any, are placed relative to it.
    virtual LayoutNode layout(const Limits& limits, LayoutContext& context) const = 0;
    // Draws the widget in the window-coordinate bounds of its node.
    virtual void draw(DrawContext& context, const LayoutNode& node) const = 0;
};

}  // namespace qm::ui
