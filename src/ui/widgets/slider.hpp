// A slider over a track of n evenly spaced stops: a widget of our own (ui::Widget), placed with
// `ui::widget(std::make_shared<ui::StopSlider>(...))`. The caller's scale model says what the values are: the
// value at a dragged position, at a clicked one, one step up and down, and where a value lies on the track.
// The slider never changes its value itself: it sends the message `on_change` makes of the value chosen
// (only when it differs from the one shown), and the view is rebuilt with the new one.
//
// Input (the pointer "inside" when it is known and within the bounds):
//   - Right/Up and Left/Down step up and down while the pointer is inside, captured even at the ends; a key
//     the focused text input captured never arrives (the interface gives it the keys first);
//   - a left press inside starts a drag; moves of 3 px or more across turn it into a drag that sends the value
//     under the pointer (following it anywhere in the window, clamped at the ends); a release without such a
//     move is a click and sends the value at the press point; a release where the pointer is unknown sends
//     nothing; a second press during a drag is not the slider's;
//   - the wheel steps while Ctrl is held and the pointer is inside, else it is left to the scrollable around;
//   - a finger does what the left button does, for its own id; a lost finger ends its drag silently;
//   - the window's focus loss ends any drag and forgets the held modifiers.
// Its kept state survives rebuilds while a StopSlider stays at its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/message.hpp"
#include "ui/widget.hpp"

namespace qm::ui {

// The values of a slider's track. Positions run from 0 (the first stop) to n−1 (the last).
class SliderScale {
public:
    virtual ~SliderScale() = default;
    virtual std::size_t stops() const = 0;               // n, at least 1
    virtual std::uint32_t at_drag(float position) const = 0;
    virtual std::uint32_t at_click(float position) const = 0;
    virtual std::uint32_t step_up(std::uint32_t value) const = 0;
    virtual std::uint32_t step_down(std::uint32_t value) const = 0;
    virtual float fraction(std::uint32_t value) const = 0;  // 0..1 along the track
};

struct SliderStatus {
    bool hovered = false;  // the pointer is inside
    bool dragged = false;
    friend bool operator==(const SliderStatus&, const SliderStatus&) = default;
};

struct SliderStyle {
    Color fill;          // the track up to the thumb
    Color rest;          // the track after it
    Color thumb;         // the thumb's middle
    Color thumb_border;  // its ring
    friend bool operator==(const SliderStyle&, const SliderStyle&) = default;
};
using SliderStyleFn = std::function<SliderStyle(const Theme&, SliderStatus)>;

struct SliderMetrics {
    float height = 22;
    float inset = 9;  // of the track's ends from the bounds: the thumb's centre never comes closer
    float track = 6;
    float track_radius = 3;
    float thumb = 18;
    float thumb_border = 2;
    float click_threshold = 3;  // how far across the pointer moves before a press becomes a drag
};

// Where the slider's parts lie in its bounds (window coordinates), unsnapped.
struct SliderGeometry {
    Rect filled;
    Rect rest;
    Rect thumb;
};

class StopSlider : public Widget {
public:
    enum class Drag : std::uint8_t { None, Mouse, Touch };
    struct State {
        Drag drag = Drag::None;
        std::uint64_t finger = 0;  // for a touch drag
        Point press;               // where the drag began
        bool moved = false;        // went the click threshold across since the press
        Modifiers modifiers;
        bool hovered = false;
    };

    StopSlider(std::shared_ptr<const SliderScale> scale, std::uint32_t value,
               std::function<Message(std::uint32_t)> on_change, SliderStyleFn style = {}, SliderMetrics metrics = {});

    // The track position under a horizontal coordinate, clamped to 0..n−1.
    float position_at(const Rect& bounds, float x) const;
    SliderGeometry geometry(const Rect& bounds) const;

    Sizing sizing() const override { return {Fill, Length(metrics_.height)}; }
    LayoutNode layout(const Limits& limits, LayoutContext& context) const override;
    void draw(DrawContext& context, const LayoutNode& node) const override;
    std::any initial_state() const override { return State{}; }
    EventStatus on_event(std::any& state, const Event& event, const LayoutNode& node, std::optional<Point> cursor,
                         Shell& shell) const override;
    CursorShape interaction(const std::any& state, const LayoutNode& node, std::optional<Point> cursor) const override;
    bool takes_press(const LayoutNode& node, Point point) const override { return node.bounds.contains(point); }
    bool holds_pointer(const std::any& state) const override;

private:
    std::shared_ptr<const SliderScale> scale_;
    std::uint32_t value_;
    std::function<Message(std::uint32_t)> on_change_;
    SliderStyleFn style_;
    SliderMetrics metrics_;
};

// Primary fill and thumb (lighter while hovered or dragged), the rest in a dim tone of the text, a ring in
// the background's colour.
SliderStyle default_slider_style(const Theme& theme, SliderStatus status);

}  // namespace qm::ui
