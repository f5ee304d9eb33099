// One built interface: the element tree laid out for the window, the widget state kept across rebuilds, event
// routing and the widget operations. Pointer events go to the topmost layer first and, inside an element, to
// its children before itself; the first widget that handles an event captures it, and a layer that takes
// presses under the pointer hides the pointer from the layers beneath. Tests drive it with plain events.
#pragma once

#include <optional>
#include <vector>

#include "ui/element.hpp"
#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/render.hpp"
#include "ui/state.hpp"
#include "ui/task.hpp"

class QPainter;

namespace qm::ui {

class Interface {
public:
    Interface();
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    Renderer& renderer() { return renderer_; }

    // Lays the tree out for the window and matches the kept state to it.
    void rebuild(const Element& root, Size window);
    const LayoutNode& layout() const { return layout_; }
    const StateNode& state() const { return state_; }

    struct Outcome {
        EventStatus status = EventStatus::Ignored;
        std::vector<Message> messages;
        bool redraw = false;
    };
    Outcome on_event(const Event& event, Clipboard* clipboard, Clock::time_point now = Clock::now());

    // Focus by id, next, previous, none (text inputs and text views that take input, in tree order); scroll by an amount or snap to a share of the way, by id. True when
    // the focus changed or something scrolled.
    bool operate(const WidgetOperation& operation, Clock::time_point now = Clock::now());
    // The id of the focused text input or text view ("" for one without an id), nothing when none is focused.
    std::optional<std::string> focused() const;

    CursorShape cursor_shape() const;
    std::optional<Point> cursor() const { return cursor_; }
    // When the caret of a focused input turns on or off next, if one is focused.
    std::optional<Clock::time_point> next_blink(Clock::time_point now) const;

    void draw(QPainter& painter, Clock::time_point now = Clock::now());
    // One frame into an image (tests).
    QImage render(float scale = 1, Clock::time_point now = Clock::now());

private:
    EventStatus on_menu(const Event& event, Shell& shell);

    Renderer renderer_;
    LayoutNode layout_;
    StateNode state_;
    Size window_;
    std::optional<Point> cursor_;
    const void* hovered_ = nullptr;      // the topmost interactive node under the pointer at the last event
    const void* hovered_tip_ = nullptr;  // the tooltip shown then
};

}  // namespace qm::ui
