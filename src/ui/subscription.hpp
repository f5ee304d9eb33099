// The event sources an application wants running, as `subscription()` returns them after every update.
// The loop compares the set with the running one by identity: new sources start, sources still present keep
// running untouched (their first callbacks stay), sources that are gone stop. Identity is the kind, the key
// the application gives and, for timers, the period; anything the source depends on belongs in its key.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "ui/events.hpp"
#include "ui/message.hpp"

namespace qm::ui {

class MessageQueue;

// The thread-safe end through which a source (a stream task, an external channel) hands messages to the GUI
// thread. Copies share one switch: once the source is stopped, whatever it still sends is dropped, and the
// stop token asks the producer to return (wait on it, or test it between two pieces of work).
class Sink {
public:
    Sink() = default;  // sends nowhere; its token never asks for a stop
    explicit Sink(std::shared_ptr<MessageQueue> queue);

    void operator()(Message message) const;
    bool is_open() const;
    // Stops the source: nothing it sends from now on arrives, and its stop token is set. Safe from any thread.
    void close() const;
    std::stop_token stop_token() const;

private:
    struct State {
        std::shared_ptr<MessageQueue> queue;
        std::stop_source stop;
    };
    std::shared_ptr<State> state_;
};

struct Subscription {
    using Clock = std::chrono::steady_clock;

    // First tick one period after the start, then every period; ticks missed while the program was busy are
    // skipped, not delivered in a burst. `tick` runs on a thread of the runtime: it only builds the message.
    struct Timer {
        std::chrono::milliseconds period{1000};
        std::function<Message(Clock::time_point)> tick;
    };
    // Window events (close requests, rescaling, moves, focus); the filter turns the ones it wants into messages.
    // Filters run on the GUI thread.
    struct WindowEvents {
        std::function<std::optional<Message>(const WindowEvent&)> filter;
    };
    // Key presses and releases that no widget captured.
    struct Keys {
        std::function<std::optional<Message>(const KeyEvent&, bool pressed)> filter;
    };
    // Any thread-safe source: `connect` runs on the GUI thread when the subscription starts and gets the sink
    // its messages go to; the function it returns is called (on the GUI thread) when the subscription stops.
    struct External {
        std::function<std::function<void()>(Sink)> connect;
    };
    using Source = std::variant<Timer, WindowEvents, Keys, External>;

    std::string key;
    Source source;

    static Subscription every(std::string key, std::chrono::milliseconds period, Message tick);
    // The same, with a message made from each tick's due time.
    static Subscription every_instant(std::string key, std::chrono::milliseconds period,
                                      std::function<Message(Clock::time_point)> tick);
    static Subscription window_events(std::string key, std::function<std::optional<Message>(const WindowEvent&)> filter);
    // Close requests of the window (Alt+F4, the taskbar's close command): the window never closes by itself.
    static Subscription close_requests(std::string key, Message message);
    // Key presses (not releases) that no widget captured.
    static Subscription key_presses(std::string key, std::function<std::optional<Message>(const KeyEvent&)> filter);
    static Subscription external(std::string key, std::function<std::function<void()>(Sink)> connect);

    std::string identity() const;
};

using Subscriptions = std::vector<Subscription>;

}  // namespace qm::ui
