/*
 * Joins the step lists of several tasks into one and prints a task's steps as a single line of
 * text. Both work on the flat step list, so a batch of batches leaves no trace of its nesting.
 */
#include "app/core/task.hpp"

#include <ostream>

namespace qm::app {

// An empty list, or one holding only empty tasks, gives a task equal to none().
Task Task::batch(std::vector<Task> tasks) {
    Task t;
    for (auto& task : tasks)
        for (auto& step : task.steps_) t.steps_.push_back(std::move(step));
    return t;
}

std::ostream& operator<<(std::ostream& os, const Task& task) {
    os << "Task [";
    const char* separator = "";
    for (const auto& step : task.steps()) {
        os << separator;
        separator = ", ";
        // Only the message's index is printed, not its contents, so messages differing in their
        // fields alone look the same here.
        if (const auto* e = std::get_if<Task::Emit>(&step)) os << "Emit #" << e->message.index();
        else if (const auto* d = std::get_if<Task::Delay>(&step))
            os << "Delay " << d->after.count() << "ms #" << d->message.index();
        else if (const auto* w = std::get_if<Task::Window>(&step)) os << "Window " << int(w->command);
        else if (const auto* g = std::get_if<Task::Widget>(&step))
            os << "Widget " << int(g->operation.kind) << " \"" << g->operation.id << '"';
        else if (std::holds_alternative<Task::ClipboardWrite>(step)) os << "ClipboardWrite";
        else os << std::get<fx::Effect>(step);
    }
    return os << "]";
}

}  // namespace qm::app
