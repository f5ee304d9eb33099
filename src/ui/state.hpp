// Widget state that survives rebuilds of the element tree: a tree parallel to the laid-out tree, matched by
// position and a type tag (the element's kind, and a widget's own type). A node whose tag no longer matches
// starts afresh together with everything below it.
#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/events.hpp"
#include "ui/message.hpp"
#include "ui/types.hpp"

namespace qm::ui {

using Clock = std::chrono::steady_clock;

struct ButtonState {
    bool pressed = false;  // a left press began on the button and has not been released
};

struct TextInputState {
    bool focused = false;
    // Positions between grapheme clusters of the value; the selection runs between anchor and cursor.
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    Clock::time_point focused_at{};  // the caret blinks from here
    bool dragging = false;           // selecting with the pointer
    Clock::time_point last_click{};
    Point last_click_at;
    int clicks = 0;  // 1, 2 (word), 3 (all)

    bool has_selection() const { return cursor != anchor; }
};

struct ScrollState {
    float offset = 0;   // from the start, or from the end for a scrollable anchored there
    float applied = 0;  // how far the laid-out content is moved now (from the start)
    bool dragging = false;
    float grab = 0;  // where on the scroller the pointer holds it
};

struct PickListState {
    bool open = false;
    std::optional<std::size_t> hovered;  // the menu row under the pointer
};

struct StateNode {
    std::size_t tag = 0;  // 0: not matched to anything yet
    // std::any: a widget of our own
    std::variant<std::monostate, ButtonState, TextInputState, ScrollState, PickListState, std::any> data;
    std::vector<StateNode> children;
};

// Where the system clipboard is read and written; tests give their own.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string read() = 0;
    virtual void write(const std::string& text) = 0;
};

// What widgets reach while they handle an event: messages to publish, a redraw to ask for, the clipboard and
// the time of the event.
class Shell {
public:
    Shell(Clipboard* clipboard, Clock::time_point now) : clipboard_(clipboard), now_(now) {}

    void publish(Message message) { messages_.push_back(std::move(message)); }
    void request_redraw() { redraw_ = true; }
    Clipboard* clipboard() const { return clipboard_; }
    Clock::time_point now() const { return now_; }

    bool redraw_requested() const { return redraw_; }
    std::vector<Message>& messages() { return messages_; }

private:
    Clipboard* clipboard_;
    Clock::time_point now_;
    std::vector<Message> messages_;
    bool redraw_ = false;
};

}  // namespace qm::ui
