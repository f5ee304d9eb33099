/*
 * Turns a left press and its later release into one message and paints the button from the same
 * facts. on_event keeps the `pressed` flag and asks for a redraw; draw then reads that flag with
 * the pointer to pick the status handed to the style. Without `on_press` the button ignores
 * events, claims no press and sets no pointer shape.
 */
#include "ui/widgets/button.hpp"

#include "ui/layout.hpp"
#include "ui/render.hpp"

namespace qm::ui {
namespace {

// The order decides: a missing message wins over the pointer, and the pointer over the kept flag.
// A held button whose pointer is dragged off therefore looks Active, and Pressed again when it
// comes back. A null `state` counts as not pressed.
ButtonStatus status_of(const ButtonNode& b, const LayoutNode& node, std::optional<Point> cursor, const ButtonState* state) {
    if (!b.on_press) return ButtonStatus::Disabled;
    if (cursor && node.bounds.contains(*cursor)) return state && state->pressed ? ButtonStatus::Pressed : ButtonStatus::Hovered;
    return ButtonStatus::Active;
}

}  // namespace

// Active, Hovered and Pressed share one look here; a button that should react visibly to the
// pointer needs its own style.
ButtonStyle default_button_style(const Theme& theme, ButtonStatus status) {
    ButtonStyle s;
    s.background = theme.primary;
    s.text_color = Color::white();
    s.border.radius = 2;
    if (status == ButtonStatus::Disabled) {
        s.background = theme.primary.with_alpha(0.5f);
        s.text_color = Color::white().with_alpha(0.5f);
    }
    return s;
}

LayoutNode Behavior<ButtonNode>::layout(const ButtonNode& button, const Node& node, const Limits& limits,
                                        LayoutContext& context) {
    return padded(node, button.content, limits.width(node.sizing.width).height(node.sizing.height), button.padding,
                  Align::Start, Align::Start, context);
}

void Behavior<ButtonNode>::draw(const ButtonNode& button, DrawContext& context, const LayoutNode& node) {
    const ButtonStatus status = status_of(button, node, context.cursor(), context.state_of<ButtonState>());
    const ButtonStyle s = button.style ? button.style(context.theme(), status) : default_button_style(context.theme(), status);
    context.fill_quad(node.bounds, s.background, s.border, s.shadow);
    context.draw_children(node, s.text_color, button.clip);
}

EventStatus Behavior<ButtonNode>::on_event(const ButtonNode& button, ButtonState& state, LayoutNode& node,
                                           const Event& event, std::optional<Point> cursor, Shell& shell) {
    if (!button.on_press) return EventStatus::Ignored;
    const bool over = cursor && node.bounds.contains(*cursor);
    if (const auto* p = std::get_if<MousePressed>(&event); p && p->button == MouseButton::Left && over) {
        state.pressed = true;
        shell.request_redraw();
        return EventStatus::Captured;
    }
    // Tests the flag, not the bounds, so a release elsewhere still ends the press; it is captured
    // but publishes nothing.
    if (const auto* r = std::get_if<MouseReleased>(&event); r && r->button == MouseButton::Left && state.pressed) {
        state.pressed = false;
        shell.request_redraw();
        if (over) shell.publish(*button.on_press);
        return EventStatus::Captured;
    }
    return EventStatus::Ignored;
}

std::optional<CursorShape> Behavior<ButtonNode>::interaction(const ButtonNode& button, const ButtonState&,
                                                             const LayoutNode&, Point) {
    if (!button.on_press) return std::nullopt;
    return CursorShape::PointingHand;
}

bool Behavior<ButtonNode>::takes_press(const ButtonNode& button, const LayoutNode& node, Point point) {
    return button.on_press && node.bounds.contains(point);
}

}  // namespace qm::ui
