// What `update` returns: a value describing the work that follows a message. The program loop runs it after
// the update has returned; nothing in it runs inside the update, and a message it emits is queued, never
// handled recursively. Tests of an application inspect the steps instead of running them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ui/message.hpp"
#include "ui/subscription.hpp"
#include "ui/types.hpp"

namespace qm::ui {

enum class WindowCommand : std::uint8_t {
    Drag,      // start moving the window with the pressed pointer
    Minimize,
    Hide,
    Show,
    Focus,     // raise the window and give it the keyboard
    Exit,      // end the program loop
};

struct WindowInfo {
    float scale_factor = 1;
    bool visible = false;
    bool minimized = false;
    std::uint64_t id = 0;  // the native window id
};

// An operation on the widgets of the current tree, found by id or by keyboard order.
struct WidgetOperation {
    enum class Kind : std::uint8_t { Focus, FocusNext, FocusPrevious, Unfocus, ScrollBy, SnapTo };
    Kind kind = Kind::Focus;
    std::string id;  // for Focus, ScrollBy and SnapTo
    Vector amount;   // ScrollBy: pixels; SnapTo: the share of the scrollable distance (0..1) on each axis
};

class Task {
public:
    // A message handled after this update, in order with the others already queued.
    struct Emit {
        Message message;
    };
    // One job ending in one message: on the task pool, or on the pool for blocking work.
    struct Perform {
        std::function<Message()> job;
        bool blocking = false;
    };
    // A producer on the pool for blocking work that sends any number of messages, in order, through the sink.
    struct Stream {
        std::function<void(const Sink&)> producer;
    };
    struct Delay {
        std::chrono::milliseconds after{0};
        Message message;
    };
    struct Window {
        WindowCommand command = WindowCommand::Show;
    };
    struct WindowQuery {
        std::function<Message(const WindowInfo&)> reply;
    };
    struct Widget {
        WidgetOperation operation;
    };
    struct ClipboardWrite {
        std::string text;
    };
    using Step = std::variant<Emit, Perform, Stream, Delay, Window, WindowQuery, Widget, ClipboardWrite>;

    Task() = default;  // none

    static Task none() { return {}; }
    static Task done(Message message) { return Task(Emit{std::move(message)}); }
    static Task perform(std::function<Message()> job) { return Task(Perform{std::move(job), false}); }
    static Task perform_blocking(std::function<Message()> job) { return Task(Perform{std::move(job), true}); }
    static Task stream(std::function<void(const Sink&)> producer) { return Task(Stream{std::move(producer)}); }
    static Task delay(std::chrono::milliseconds after, Message message) { return Task(Delay{after, std::move(message)}); }
    static Task window(WindowCommand command) { return Task(Window{command}); }
    static Task window_info(std::function<Message(const WindowInfo&)> reply) { return Task(WindowQuery{std::move(reply)}); }
    static Task focus(std::string id) { return Task(Widget{{WidgetOperation::Kind::Focus, std::move(id)}}); }
    static Task focus_next() { return Task(Widget{{WidgetOperation::Kind::FocusNext, {}}}); }
    static Task focus_previous() { return Task(Widget{{WidgetOperation::Kind::FocusPrevious, {}}}); }
    static Task unfocus() { return Task(Widget{{WidgetOperation::Kind::Unfocus, {}}}); }
    static Task scroll_by(std::string id, Vector pixels) {
        return Task(Widget{{WidgetOperation::Kind::ScrollBy, std::move(id), pixels}});
    }
    static Task snap_to(std::string id, Vector relative) {
        return Task(Widget{{WidgetOperation::Kind::SnapTo, std::move(id), relative}});
    }
    static Task write_clipboard(std::string text) { return Task(ClipboardWrite{std::move(text)}); }
    // The steps of all the tasks, in order; they run side by side.
    static Task batch(std::vector<Task> tasks) {
        Task t;
        for (auto& task : tasks)
            for (auto& step : task.steps_) t.steps_.push_back(std::move(step));
        return t;
    }

    bool is_none() const { return steps_.empty(); }
    const std::vector<Step>& steps() const { return steps_; }
    std::vector<Step> take_steps() && { return std::move(steps_); }

private:
    explicit Task(Step step) { steps_.push_back(std::move(step)); }
    std::vector<Step> steps_;
};

}  // namespace qm::ui
