/*
 * Draws a two-state switch with an optional label and turns a left press into a message. The state
 * is the node's own `on`, which is only read here: a press publishes the message for the opposite
 * value, and the knob's place follows `on` at the next draw. Layout shapes the label and leaves
 * the paragraph in the layout node, where draw picks it up. A node without `on_toggle` counts as
 * disabled throughout: faded colours, no press taken, no pointing hand.
 */
#include "ui/widgets/toggler.hpp"

#include <algorithm>
#include <cmath>

#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/text.hpp"

namespace qm::ui {

TogglerStyle default_toggler_style(const Theme& theme, TogglerStatus status) {
    TogglerStyle s;
    // A disabled switch gets the faded track even when it is on, so only the knob's side still
    // tells its state.
    s.track = status.on && status.kind != TogglerStatus::Kind::Disabled ? Background(theme.primary)
                                                                        : Background(theme.text.with_alpha(0.3f));
    s.knob = status.kind == TogglerStatus::Kind::Disabled ? theme.text.with_alpha(0.5f) : theme.text;
    // Hovering shows only on a switch that is on; one that is off keeps its faded track under the
    // pointer.
    if (status.kind == TogglerStatus::Kind::Hovered && status.on) s.track = theme.primary.with_alpha(0.85f);
    return s;
}

LayoutNode Behavior<TogglerNode>::layout(const TogglerNode& t, const Node& node, const Limits& limits, LayoutContext& context) {
    const Limits lim = limits.width(node.sizing.width);
    TextNode label{.content = t.label, .size = t.text_size, .wrapping = Wrapping::None};
    auto paragraph = context.text().get(label, UNBOUNDED);
    // An empty label counts as zero size whatever its paragraph measures, so it can't raise the
    // height. With size 20, spacing 8 and a label 50 wide the width is 40 + 8 + 50 = 98; without a
    // label it is 40.
    const Size text = t.label.empty() ? Size{} : paragraph->size();
    const float width = 2 * t.size + (t.label.empty() ? 0 : t.spacing + text.width);
    LayoutNode out = leaf(node, lim.resolve(node.sizing, {width, std::max(t.size, text.height)}));
    out.paragraph = std::move(paragraph);
    return out;
}

void Behavior<TogglerNode>::draw(const TogglerNode& t, DrawContext& context, const LayoutNode& node) {
    const Rect b = node.bounds;
    TogglerStatus status{TogglerStatus::Kind::Active, t.on};
    if (!t.on_toggle) status.kind = TogglerStatus::Kind::Disabled;
    else if (context.cursor() && b.contains(*context.cursor())) status.kind = TogglerStatus::Kind::Hovered;
    const TogglerStyle s = t.style ? t.style(context.theme(), status) : default_toggler_style(context.theme(), status);
    // The track is twice as wide as high and keeps to the right edge, so spare width falls between
    // the label and the track.
    const Rect track{b.right() - 2 * t.size, b.y + (b.height - t.size) / 2, 2 * t.size, t.size};
    context.fill_quad(track, s.track, {s.track_border, s.track_border_width, s.radius.value_or(t.size / 2)});
    // With size 20 and a ratio of 0.1 the inset is 2 and the knob 16 across; it starts 2 from the
    // track's left when off and 18 from its right when on.
    const float inset = std::round(t.size * s.padding_ratio);
    const float knob = std::max(0.0f, t.size - 2 * inset);
    const float x = t.on ? track.right() - inset - knob : track.x + inset;
    context.fill_quad({x, track.y + inset, knob, knob}, s.knob, {s.knob_border, s.knob_border_width, knob / 2});
    if (node.paragraph && !t.label.empty()) {
        const Rect label{b.x, b.y, std::max(0.0f, track.x - t.spacing - b.x), b.height};
        context.draw_paragraph(node.paragraph, label, Align::Start, Align::Center, s.text_color.value_or(context.text_color()));
    }
}

EventStatus Behavior<TogglerNode>::on_event(const TogglerNode& t, std::monostate&, LayoutNode& node, const Event& event,
                                           std::optional<Point> cursor, Shell& shell) {
    const auto* press = std::get_if<MousePressed>(&event);
    // The press itself toggles; no release is waited for.
    if (press && press->button == MouseButton::Left && t.on_toggle && cursor && node.bounds.contains(*cursor)) {
        shell.publish(t.on_toggle(!t.on));
        shell.request_redraw();
        return EventStatus::Captured;
    }
    return EventStatus::Ignored;
}

std::optional<CursorShape> Behavior<TogglerNode>::interaction(const TogglerNode& t, const std::monostate&, const LayoutNode&,
                                                        Point) {
    if (!t.on_toggle) return std::nullopt;
    return CursorShape::PointingHand;
}

bool Behavior<TogglerNode>::takes_press(const TogglerNode& t, const LayoutNode& node, Point point) {
    return t.on_toggle && node.bounds.contains(point);
}

}  // namespace qm::ui
