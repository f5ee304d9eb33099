// Widget state that survives rebuilds of the element tree: a tree parallel to the laid-out tree, matched by
// position and a type tag (the element's kind, and a widget's own type). A node whose tag no longer matches
// starts afresh together with everything below it.
#pragma once

#include <any>
#include <string>
#include <variant>
#include <vector>

#include "ui/events.hpp"
#include "ui/message.hpp"
#include "ui/types.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/pick_list.hpp"
#include "ui/widgets/scrollable.hpp"
#include "ui/widgets/text_input.hpp"
#include "ui/widgets/text_view.hpp"

namespace qm::ui {

struct StateNode {
    std::size_t tag = 0;  // 0: not matched to anything yet
    // The kinds' states (ui/widgets/); std::any: a widget of our own.
    std::variant<std::monostate, ButtonState, TextInputState, ScrollState, PickListState, std::any, TextViewState> data;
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
