// The program loop: one application state behind `update(message) → task`, `view() → element` and
// `subscription() → set`, driven on the GUI thread. Messages from jobs, timers, streams and outside sources
// come back through one queue that is drained in one go per wake-up; after every update the subscriptions
// are compared by identity, and after a drained batch the view is rebuilt once, the widget operations of the
// batch run on the new tree and the window is redrawn. Nothing here runs a nested event loop.
#pragma once

#include <memory>

#include "ui/element.hpp"
#include "ui/message.hpp"
#include "ui/runtime.hpp"
#include "ui/style.hpp"
#include "ui/subscription.hpp"
#include "ui/task.hpp"
#include "ui/window_host.hpp"

namespace qm::ui {

class Application {
public:
    virtual ~Application() = default;
    virtual Task update(Message message) = 0;
    virtual Element view() const = 0;
    virtual Subscriptions subscription() const { return {}; }
    virtual Theme theme() const { return Theme::dark(); }
};

struct ProgramSettings {
    WindowSettings window;
    Runtime::Options runtime;
};

class Interface;

class Program {
public:
    // Opens the window (a QGuiApplication must exist, with the fonts loaded).
    Program(Application& app, const ProgramSettings& settings);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts the subscriptions, builds the first view and runs the first task.
    void start(Task first = {});
    // Runs the Qt event loop until a task asks for WindowCommand::Exit; the loop's result.
    int exec();

    WindowHost& window();
    Interface& interface();
    Runtime& runtime();
    // The queue's sink: messages pushed here reach `update` like any other (from any thread).
    Sink sink() const;
    // Handles whatever is queued now (the queue's wake-up does this by itself inside the event loop).
    void process_queue();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Program(app, settings), start(first), exec().
int run(Application& app, const ProgramSettings& settings, Task first = {});

}  // namespace qm::ui
