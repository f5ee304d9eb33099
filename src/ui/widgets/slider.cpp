/*
 * Maps a horizontal coordinate to a stop position and a value back to rectangles, and turns
 * pointer, finger, key and wheel events into messages carrying a new value. The widget is const:
 * the shown value comes in through the constructor, and what changes between events (drag, finger
 * id, press point, modifiers) lives in the State that the interface passes in as std::any.
 * Handling a press, its moves and its release goes through shared lambdas, so mouse and touch
 * follow one path. Drawing reads the same State, but tests the hover afresh from the cursor.
 */
#include "ui/widgets/slider.hpp"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qm::ui {
namespace {

bool inside(const Rect& bounds, std::optional<Point> p) { return p && bounds.contains(*p); }

// The rectangle on the device's pixel grid: its edges rounded to whole device pixels.
Rect snapped(Rect r, float scale) {
    // At scale 1.5 a coordinate of 10.3 is 15.45 device pixels, which rounds to 15 and gives 10.
    auto snap = [scale](float v) { return std::round(v * scale) / scale; };
    const float x = snap(r.x), y = snap(r.y);
    // The size is the difference of two snapped edges, not a rounded width, so rectangles sharing
    // an edge still meet after snapping: no gap or overlap shows between the filled track and the
    // rest.
    return {x, y, snap(r.right()) - x, snap(r.bottom()) - y};
}

}  // namespace

SliderStyle default_slider_style(const Theme& theme, SliderStatus status) {
    // Each channel is raised by 0.1 and capped at 1, so 0.95 becomes 1.
    const Color lit{std::min(1.0f, theme.primary.r + 0.1f), std::min(1.0f, theme.primary.g + 0.1f),
                    std::min(1.0f, theme.primary.b + 0.1f), 1};
    return {.fill = theme.primary,
            .rest = theme.text.with_alpha(0.2f),
            .thumb = status.hovered || status.dragged ? lit : theme.primary,
            .thumb_border = theme.background};
}

StopSlider::StopSlider(std::shared_ptr<const SliderScale> scale, std::uint32_t value,
                       std::function<Message(std::uint32_t)> on_change, SliderStyleFn style, SliderMetrics metrics)
    : scale_(std::move(scale)), value_(value), on_change_(std::move(on_change)), style_(std::move(style)),
      metrics_(metrics) {}

// Inverse of the thumb placement in geometry(). With 5 stops, bounds from 0 to 218 and an inset of
// 9, x = 109 gives (109 - 9) / 200 * 4 = 2. The divisor is kept at 1 or more, so a slider narrower
// than its insets does not divide by zero; a single stop always gives 0.
float StopSlider::position_at(const Rect& bounds, float x) const {
    const float last = float(scale_->stops() - 1);
    const float along = (x - bounds.x - metrics_.inset) / std::max(bounds.width - 2 * metrics_.inset, 1.0f);
    return std::clamp(along * last, 0.0f, last);
}

// The thumb's centre travels between the insets while the track's ends lie on the bounds. Width
// 218 and fraction 0.5 give 9 + 0.5 * 200 = 109 filled, 109 for the rest, and an 18 px thumb from
// 100 to 118.
SliderGeometry StopSlider::geometry(const Rect& b) const {
    const float fraction = scale_->fraction(value_);
    const float filled = metrics_.inset + fraction * std::max(b.width - 2 * metrics_.inset, 0.0f);
    const float centre_x = b.x + filled, centre_y = b.y + b.height / 2;
    const float track_y = centre_y - metrics_.track / 2;
    const float half = metrics_.thumb / 2;
    return {.filled = {b.x, track_y, filled, metrics_.track},
            .rest = {centre_x, track_y, std::max(b.width - filled, 0.0f), metrics_.track},
            .thumb = {centre_x - half, centre_y - half, metrics_.thumb, metrics_.thumb}};
}

LayoutNode StopSlider::layout(const Limits& limits, LayoutContext&) const {
    LayoutNode n;
    // An unbounded width cannot be filled, so the least allowed one is taken.
    const float width = std::isfinite(limits.max.width) ? limits.max.width : limits.min.width;
    n.bounds = {0, 0, width, std::clamp(metrics_.height, limits.min.height, limits.max.height)};
    return n;
}

void StopSlider::draw(DrawContext& context, const LayoutNode& node) const {
    // The pointer form of any_cast gives null for another type instead of throwing; the slider is
    // then drawn as not dragged.
    const State* state = context.widget_state() ? std::any_cast<State>(context.widget_state()) : nullptr;
    const SliderStatus status{.hovered = inside(node.bounds, context.cursor()),
                              .dragged = state && state->drag != Drag::None};
    const SliderStyle s = style_ ? style_(context.theme(), status) : default_slider_style(context.theme(), status);
    const QPaintDevice* device = context.painter().device();
    const float scale = device ? float(device->devicePixelRatioF()) : 1.0f;
    const SliderGeometry g = geometry(node.bounds);
    context.fill_quad(snapped(g.filled, scale), s.fill, {.radius = metrics_.track_radius});
    context.fill_quad(snapped(g.rest, scale), s.rest, {.radius = metrics_.track_radius});
    context.fill_quad(snapped(g.thumb, scale), s.thumb,
                      {.color = s.thumb_border, .width = metrics_.thumb_border, .radius = metrics_.thumb / 2});
}

EventStatus StopSlider::on_event(std::any& any, const Event& event, const LayoutNode& node, std::optional<Point> cursor,
                                 Shell& shell) const {
    // The reference form throws on a type mismatch, so the state must be the one initial_state()
    // made.
    State& st = std::any_cast<State&>(any);
    const Rect& b = node.bounds;
    // Compares with the value shown, which stays the same until a rebuild, so several moves before
    // it may send the same message again.
    auto send = [&](std::uint32_t v) {
        if (v != value_ && on_change_) shell.publish(on_change_(v));
    };
    auto step = [&](bool up) {
        send(up ? scale_->step_up(value_) : scale_->step_down(value_));
        return EventStatus::Captured;
    };
    auto start = [&](Drag kind, std::uint64_t finger, Point at) {
        st.drag = kind;
        st.finger = finger;
        st.press = at;
        st.moved = false;
        shell.request_redraw();
        return EventStatus::Captured;
    };
    // A move of the dragging pointer or finger (absent: where it is is unknown).
    auto drag_to = [&](std::optional<Point> at) {
        if (!at) return;
        // Once set, this stays set until the next press, so coming back near the press point still
        // drags. Only the distance across counts.
        if (std::abs(at->x - st.press.x) >= metrics_.click_threshold) st.moved = true;
        if (st.moved) send(scale_->at_drag(position_at(b, at->x)));
    };
    // The kept flag only detects a change worth a redraw.
    auto hover = [&](std::optional<Point> at) {
        const bool now = inside(b, at);
        if (now != st.hovered) shell.request_redraw();
        st.hovered = now;
    };
    auto finish = [&](std::optional<Point> at) {
        // A press at x = 50 released after moving to 52 stayed under the threshold of 3, so it is
        // a click at 50, wherever the release lies.
        if (st.moved) {
            if (at) send(scale_->at_drag(position_at(b, at->x)));
        } else {
            send(scale_->at_click(position_at(b, st.press.x)));
        }
        st.drag = Drag::None;
        shell.request_redraw();
        return EventStatus::Captured;
    };
    const bool mouse_drag = st.drag == Drag::Mouse;
    auto own_finger = [&](std::uint64_t id) { return st.drag == Drag::Touch && st.finger == id; };

    if (const auto* k = std::get_if<KeyPressed>(&event)) {
        if (!inside(b, cursor)) return EventStatus::Ignored;
        switch (k->key.key) {
            case NamedKey::Right:
            case NamedKey::Up: return step(true);
            case NamedKey::Left:
            case NamedKey::Down: return step(false);
            default: return EventStatus::Ignored;
        }
    }
    if (const auto* m = std::get_if<ModifiersChanged>(&event)) {
        // Wheel handling reads Ctrl from here. The event is passed on, as others may track the
        // modifiers too.
        st.modifiers = m->modifiers;
        return EventStatus::Ignored;
    }
    if (const auto* p = std::get_if<MousePressed>(&event)) {
        // The test for a known cursor inside the bounds must come before *cursor is read below.
        if (p->button != MouseButton::Left || !inside(b, cursor) || st.drag != Drag::None) return EventStatus::Ignored;
        return start(Drag::Mouse, 0, *cursor);
    }
    if (std::holds_alternative<MouseMoved>(event)) {
        // A running drag is served wherever the pointer is; the hover is updated either way.
        if (mouse_drag) drag_to(cursor);
        hover(cursor);
        return mouse_drag ? EventStatus::Captured : EventStatus::Ignored;
    }
    if (const auto* r = std::get_if<MouseReleased>(&event)) {
        if (r->button != MouseButton::Left || !mouse_drag) return EventStatus::Ignored;
        return finish(cursor);
    }
    if (const auto* w = std::get_if<WheelScrolled>(&event)) {
        if (!st.modifiers.ctrl || !inside(b, cursor) || w->delta.y == 0) return EventStatus::Ignored;
        return step(w->delta.y > 0);
    }
    if (std::holds_alternative<WindowUnfocused>(event)) {
        // No value is sent for the drag given up.
        st.drag = Drag::None;
        st.modifiers = {};
        shell.request_redraw();
        return EventStatus::Ignored;
    }
    if (const auto* f = std::get_if<FingerPressed>(&event)) {
        if (!b.contains(f->position) || st.drag != Drag::None) return EventStatus::Ignored;
        return start(Drag::Touch, f->id, f->position);
    }
    if (const auto* f = std::get_if<FingerMoved>(&event)) {
        const bool own = own_finger(f->id);
        if (own) drag_to(f->position);
        hover(f->position);
        return own ? EventStatus::Captured : EventStatus::Ignored;
    }
    if (const auto* f = std::get_if<FingerLifted>(&event)) {
        if (!own_finger(f->id)) return EventStatus::Ignored;
        return finish(f->position);
    }
    if (const auto* f = std::get_if<FingerLost>(&event)) {
        if (!own_finger(f->id)) return EventStatus::Ignored;
        // Clearing the drag lets a new press start one, which is refused while any drag is on.
        st.drag = Drag::None;
        shell.request_redraw();
        return EventStatus::Ignored;
    }
    return EventStatus::Ignored;
}

CursorShape StopSlider::interaction(const std::any&, const LayoutNode& node, std::optional<Point> cursor) const {
    return inside(node.bounds, cursor) ? CursorShape::PointingHand : CursorShape::Arrow;
}

// True for mouse and touch drags alike; a state of another type counts as no drag.
bool StopSlider::holds_pointer(const std::any& state) const {
    const State* st = std::any_cast<State>(&state);
    return st && st->drag != Drag::None;
}

}  // namespace qm::ui
