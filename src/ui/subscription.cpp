/*
 * Builds subscriptions as plain values, a key plus one of four kinds of source, and implements the
 * sink that carries an external source's messages to the queue. The factories only store
 * callbacks; nothing starts here. A sink keeps its queue and stop flag in shared state, so closing
 * it also ends its stop token.
 */
#include "ui/subscription.hpp"

#include "ui/message_queue.hpp"

namespace qm::ui {

Sink::Sink(std::shared_ptr<MessageQueue> queue) : state_(std::make_shared<State>()) { state_->queue = std::move(queue); }

void Sink::operator()(Message message) const {
    // Messages sent after a close, or through a sink without state, are dropped silently.
    if (is_open() && state_->queue) state_->queue->push(std::move(message));
}

bool Sink::is_open() const { return state_ && !state_->stop.stop_requested(); }

void Sink::close() const {
    // Repeated closes do nothing more. Callbacks registered on the token run inside the first
    // call, on the closing thread.
    if (state_) state_->stop.request_stop();
}

std::stop_token Sink::stop_token() const { return state_ ? state_->stop.get_token() : std::stop_token(); }

Subscription Subscription::every(std::string key, std::chrono::milliseconds period, Message tick) {
    // Every tick returns a copy of the same message and ignores the due time.
    return every_instant(std::move(key), period, [tick = std::move(tick)](Clock::time_point) { return tick; });
}

Subscription Subscription::every_instant(std::string key, std::chrono::milliseconds period,
                                         std::function<Message(Clock::time_point)> tick) {
    return {std::move(key), Timer{period, std::move(tick)}};
}

Subscription Subscription::window_events(std::string key,
                                         std::function<std::optional<Message>(const WindowEvent&)> filter) {
    return {std::move(key), WindowEvents{std::move(filter)}};
}

Subscription Subscription::close_requests(std::string key, Message message) {
    return window_events(std::move(key), [message = std::move(message)](const WindowEvent& e) -> std::optional<Message> {
        if (e.kind == WindowEvent::Kind::CloseRequested) return message;
        return std::nullopt;
    });
}

Subscription Subscription::key_presses(std::string key, std::function<std::optional<Message>(const KeyEvent&)> filter) {
    return {std::move(key), Keys{[filter = std::move(filter)](const KeyEvent& e, bool pressed) -> std::optional<Message> {
                // Releases are dropped before the filter sees them.
                if (!pressed) return std::nullopt;
                return filter(e);
            }}};
}

Subscription Subscription::external(std::string key, std::function<std::function<void()>(Sink)> connect) {
    return {std::move(key), External{std::move(connect)}};
}

std::string Subscription::identity() const {
    // Indexed by the variant's active alternative, so the order must follow that of `source`.
    static constexpr const char* kinds[] = {"timer", "window", "keys", "external"};
    std::string id = kinds[source.index()];
    // The period is part of the identity: key "clock" at 1000 ms gives "timer/1000ms:clock", and
    // another period gives another identity. Callbacks are not included, so subscriptions
    // differing only in those compare equal here.
    if (const auto* t = std::get_if<Timer>(&source)) id += "/" + std::to_string(t->period.count()) + "ms";
    id += ":";
    id += key;
    return id;
}

}  // namespace qm::ui
