// The program loop: one application state behind `update(message) → task`, `view() → element` and
// `subscription() → set`, driven on the GUI thread. Messages from jobs, timers, streams and outside sources
// come back through one queue that is drained in one go per wake-up; after every update the subscriptions
// are compared by identity, and after a drained batch the view is rebuilt once, the widget operations of the
// batch run on the new tree and the window is redrawn. Nothing here runs a nested event loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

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

// Called for a message that the application's type does not take; logs its type in debug builds (a view or a
// job that hands the loop a message of a foreign type is a programming error that would pass unseen).
void report_unhandled(const Message& message);

namespace detail {
template <class M>
struct MessageTaker {
    static std::optional<M> take(const Message& m) {
        if (const auto* v = m.get<M>()) return *v;
        return std::nullopt;
    }
};
// A variant is taken whole, or as any of its alternatives handed to the loop on its own.
template <class... Ts>
struct MessageTaker<std::variant<Ts...>> {
    static std::optional<std::variant<Ts...>> take(const Message& m) {
        if (const auto* v = m.get<std::variant<Ts...>>()) return *v;
        std::optional<std::variant<Ts...>> out;
        (void)((out = as<Ts>(m), out.has_value()) || ...);
        return out;
    }
    template <class T>
    static std::optional<std::variant<Ts...>> as(const Message& m) {
        if (const auto* v = m.get<T>()) return std::variant<Ts...>(std::in_place_type<T>, *v);
        return std::nullopt;
    }
};
}  // namespace detail

// The application's own message out of a loop message: `M` itself, or, when `M` is a `std::variant`, any of its
// alternatives. A message of any other type gives nothing and is reported (`report_unhandled`).
template <class M>
std::optional<M> message_as(const Message& message) {
    auto taken = detail::MessageTaker<M>::take(message);
    if (!taken) report_unhandled(message);
    return taken;
}

// An application with one message type, usually a `std::variant` of its message structs handled with
// `std::visit`, so that the compiler sees every alternative handled. Messages of other types never reach
// `handle` (see `message_as`).
template <class M>
class TypedApplication : public Application {
public:
    using Msg = M;
    Task update(Message message) final {
        if (auto m = message_as<M>(message)) return handle(std::move(*m));
        return {};
    }

protected:
    virtual Task handle(M message) = 0;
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
    // The frames drawn into the window so far.
    std::uint64_t frames() const;
    // Handles whatever is queued now (the queue's wake-up does this by itself inside the event loop).
    void process_queue();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Program(app, settings), start(first), exec().
int run(Application& app, const ProgramSettings& settings, Task first = {});

}  // namespace qm::ui
