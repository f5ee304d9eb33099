// What `update` returns: a value describing the work that follows a message. The program loop runs it after
// the update has returned; nothing in it runs inside the update, and a message it emits is queued, never
// handled recursively. Tests of an application inspect the steps instead of running them.
//
// Jobs and streams may own move-only values (an open event stream, a unique handle): a task is moved, never
// copied. A job or stream that throws still answers: with the message its task maps the exception's text to,
// or with `JobFailed` when the task gives no mapping, so that no "in progress" state waits for ever.
#pragma once

#include <chrono>
#include <concepts>
#include <string>
#include <variant>
#include <vector>

#include "common/move_only_function.hpp"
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

// The answer of a job or stream that threw when its task maps failures to no message of its own.
struct JobFailed {
    std::string error;  // the exception's text
};

// Turns the text of a job's exception into the message that answers the job instead.
using FailureMapping = MoveOnlyFunction<Message(std::string error)>;

class Task {
public:
    // A message handled after this update, in order with the others already queued.
    struct Emit {
        Message message;
    };
    // One job ending in one message: on the task pool, or on the pool for blocking work.
    struct Perform {
        MoveOnlyFunction<Message()> job;
        bool blocking = false;
        FailureMapping on_failure;  // empty: a throw answers `JobFailed`
    };
    // A producer that sends any number of messages, in order, through the sink. A short one runs on the pool
    // for blocking work; one that lives long (as long as a game, a folder copy) gets a thread of its own, so that
    // it never holds a place the blocking calls need. When the program ends, the sink closes and its stop token
    // (`Sink::stop_token`) asks the producer to return; the process does not wait long for one that does not.
    struct Stream {
        MoveOnlyFunction<void(const Sink&)> producer;
        bool own_thread = false;
        FailureMapping on_failure;  // empty: a throw answers `JobFailed`
    };
    struct Delay {
        std::chrono::milliseconds after{0};
        Message message;
    };
    struct Window {
        WindowCommand command = WindowCommand::Show;
    };
    struct WindowQuery {
        MoveOnlyFunction<Message(const WindowInfo&)> reply;
    };
    struct Widget {
        WidgetOperation operation;
    };
    struct ClipboardWrite {
        std::string text;
    };
    using Step = std::variant<Emit, Perform, Stream, Delay, Window, WindowQuery, Widget, ClipboardWrite>;

    Task() = default;  // none
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) noexcept = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    static Task none() { return {}; }
    static Task done(Message message) { return Task(Emit{std::move(message)}); }
    static Task perform(MoveOnlyFunction<Message()> job, FailureMapping on_failure = {}) {
        return Task(Perform{std::move(job), false, std::move(on_failure)});
    }
    static Task perform_blocking(MoveOnlyFunction<Message()> job, FailureMapping on_failure = {}) {
        return Task(Perform{std::move(job), true, std::move(on_failure)});
    }
    static Task stream(MoveOnlyFunction<void(const Sink&)> producer, FailureMapping on_failure = {}) {
        return Task(Stream{std::move(producer), false, std::move(on_failure)});
    }
    static Task long_stream(MoveOnlyFunction<void(const Sink&)> producer, FailureMapping on_failure = {}) {
        return Task(Stream{std::move(producer), true, std::move(on_failure)});
    }
    static Task delay(std::chrono::milliseconds after, Message message) { return Task(Delay{after, std::move(message)}); }
    static Task window(WindowCommand command) { return Task(Window{command}); }
    static Task window_info(MoveOnlyFunction<Message(const WindowInfo&)> reply) {
        return Task(WindowQuery{std::move(reply)});
    }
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
    // The same for tasks given one by one: `Task::batch(Task::window(...), Task::delay(...))`.
    template <class... Rest>
        requires(std::same_as<Rest, Task> && ...)
    static Task batch(Task first, Rest... rest) {
        std::vector<Task> tasks;
        tasks.reserve(1 + sizeof...(rest));
        tasks.push_back(std::move(first));
        (tasks.push_back(std::move(rest)), ...);
        return batch(std::move(tasks));
    }

    bool is_none() const { return steps_.empty(); }
    const std::vector<Step>& steps() const { return steps_; }
    std::vector<Step>& steps() { return steps_; }
    std::vector<Step> take_steps() && { return std::move(steps_); }

private:
    explicit Task(Step step) { steps_.push_back(std::move(step)); }
    std::vector<Step> steps_;
};

}  // namespace qm::ui
