// What `Launcher::update` returns: a value listing the work that follows a message. Its steps are the GUI
// layer's steps that are already data (a message emitted after this update, a delayed message, a window
// command, a widget operation, a clipboard write) and the application's effects (app/effects.hpp). Nothing in
// it runs inside the update: the effect runner turns it into the GUI layer's task, and tests read its steps.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "app/core/effects.hpp"
#include "app/core/messages.hpp"
#include "ui/task.hpp"

namespace qm::app {

class Task {
public:
    struct Emit {
        Message message;
        bool operator==(const Emit&) const = default;
    };
    struct Delay {
        std::chrono::milliseconds after{0};
        Message message;
        bool operator==(const Delay&) const = default;
    };
    struct Window {
        ui::WindowCommand command = ui::WindowCommand::Show;
        bool operator==(const Window&) const = default;
    };
    struct Widget {
        ui::WidgetOperation operation;
        bool operator==(const Widget& o) const {
            return operation.kind == o.operation.kind && operation.id == o.operation.id &&
                   operation.amount == o.operation.amount;
        }
    };
    struct ClipboardWrite {
        std::string text;
        bool operator==(const ClipboardWrite&) const = default;
    };
    using Step = std::variant<Emit, Delay, Window, Widget, ClipboardWrite, fx::Effect>;

    Task() = default;  // none

    static Task none() { return {}; }
    static Task done(Message message) { return Task(Emit{std::move(message)}); }
    static Task delay(std::chrono::milliseconds after, Message message) { return Task(Delay{after, std::move(message)}); }
    static Task window(ui::WindowCommand command) { return Task(Window{command}); }
    static Task widget(ui::WidgetOperation operation) { return Task(Widget{std::move(operation)}); }
    static Task write_clipboard(std::string text) { return Task(ClipboardWrite{std::move(text)}); }
    template <class E>
    static Task effect(E effect) {
        return Task(fx::Effect(std::move(effect)));
    }
    // The steps of all the tasks, in order; they run side by side.
    static Task batch(std::vector<Task> tasks);

    bool is_none() const { return steps_.empty(); }
    const std::vector<Step>& steps() const { return steps_; }
    std::vector<Step> take_steps() && { return std::move(steps_); }

    bool operator==(const Task&) const = default;

private:
    explicit Task(Step step) { steps_.push_back(std::move(step)); }
    std::vector<Step> steps_;
};

std::ostream& operator<<(std::ostream& os, const Task& task);

}  // namespace qm::app
