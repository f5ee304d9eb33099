// A layer of a stack under a modal overlay: it takes every left press that no layer above it takes (sending its
// message), and keeps the keys from the layers beneath it. A widget focused there before the guard came keeps its
// focus, but gets no keys while the guard stays; the overlay's own widgets above the guard get them.
#pragma once

#include "ui/widget.hpp"

namespace qm::ui {

class ModalGuard final : public Widget {
public:
    explicit ModalGuard(Message on_press) : on_press_(std::move(on_press)) {}

    Sizing sizing() const override { return {Fill, Fill}; }
    LayoutNode layout(const Limits& limits, LayoutContext& context) const override;
    void draw(DrawContext&, const LayoutNode&) const override {}
    EventStatus on_event(std::any& state, const Event& event, const LayoutNode& node, std::optional<Point> cursor,
                         Shell& shell) const override;
    bool takes_press(const LayoutNode& node, Point point) const override { return node.bounds.contains(point); }

private:
    Message on_press_;
};

// The guard filling the layer it is given.
Element modal_guard(Message on_press);

// Whether the laid-out node is a modal guard.
bool is_modal_guard(const LayoutNode& node);

}  // namespace qm::ui
