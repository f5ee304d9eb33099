// A pressable box around its content, drawn by its style for its status (active, hovered, pressed,
// disabled). A left press on it and the release over it send its message; without one it is disabled.
#pragma once

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

struct ButtonState {
    bool pressed = false;  // a left press began on the button and has not been released
};

template <>
struct Behavior<ButtonNode> : BehaviorDefaults {
    using State = ButtonState;
    static Sizing sizing(const ButtonNode& button) {
        return Sizing{button.width, button.height}.enclose(button.content.sizing());
    }
    static LayoutNode layout(const ButtonNode& button, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const ButtonNode& button, DrawContext& context, const LayoutNode& node);
    static EventStatus on_event(const ButtonNode& button, ButtonState& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const ButtonNode& button, const ButtonState& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const ButtonNode& button, const LayoutNode& node, Point point);
};

}  // namespace qm::ui
