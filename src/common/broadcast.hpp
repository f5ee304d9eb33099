// A broadcast channel between threads: every subscribed receiver sees every value sent after it subscribed.
// The channel holds the last `capacity` values; a send never waits, it overwrites the oldest one when the
// channel is full. A receiver that fell so far behind that values it had not read were overwritten is told how
// many it missed and goes on with the oldest value still held. A send while no receiver is subscribed is
// dropped. When every sender is gone, a receiver reads what is still held for it and then sees the end.
// Senders and receivers are copyable; a copied receiver goes on from the same place as its original.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace qm {

// What one receive gives: a value, the number of values skipped because the receiver lagged, or the end.
template <class T>
struct BroadcastRecv {
    enum class Kind { Value, Lagged, Closed };
    Kind kind = Kind::Closed;
    std::optional<T> value;   // with Kind::Value
    std::uint64_t missed = 0;  // with Kind::Lagged

    bool is_value() const { return kind == Kind::Value; }
    bool lagged() const { return kind == Kind::Lagged; }
    bool closed() const { return kind == Kind::Closed; }
};

template <class T>
class Broadcast {
    struct State {
        explicit State(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
        std::mutex mutex;
        std::condition_variable_any sent;  // a value was sent or the last sender left (any: waits take stop tokens)
        std::deque<T> held;            // the last `capacity` values; held.front() has number `first`
        std::uint64_t first = 0;       // number of the oldest value held
        std::size_t capacity;
        std::size_t senders = 0;
        std::size_t receivers = 0;

        std::uint64_t end() const { return first + held.size(); }  // number of the next value sent
    };

public:
    class Receiver;

    class Sender {
    public:
        Sender(const Sender& o) : s_(o.s_) { join(); }
        Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
        Sender& operator=(Sender o) noexcept {
            std::swap(s_, o.s_);
            return *this;
        }
        ~Sender() { release(); }

        // Never waits. False when no receiver is subscribed: the value is then dropped.
        bool send(T value) {
            if (!s_) return false;
            {
                std::lock_guard lock(s_->mutex);
                if (s_->receivers == 0) return false;
                s_->held.push_back(std::move(value));
                if (s_->held.size() > s_->capacity) {
                    s_->held.pop_front();
                    ++s_->first;
                }
            }
            s_->sent.notify_all();
            return true;
        }

        // A new receiver that sees the values sent from now on (an ended one from a moved-from sender).
        Receiver subscribe() const {
            if (!s_) return Receiver(nullptr, 0);
            std::lock_guard lock(s_->mutex);
            return Receiver(s_, s_->end());
        }

        // Two senders of one channel are equal.
        bool operator==(const Sender& o) const { return s_ == o.s_; }

        std::size_t receiver_count() const {
            if (!s_) return 0;
            std::lock_guard lock(s_->mutex);
            return s_->receivers;
        }

    private:
        friend class Broadcast;
        explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) { join(); }
        void join() {
            if (!s_) return;
            std::lock_guard lock(s_->mutex);
            ++s_->senders;
        }
        void release() {
            if (!s_) return;
            bool last = false;
            {
                std::lock_guard lock(s_->mutex);
                last = --s_->senders == 0;
            }
            if (last) s_->sent.notify_all();
            s_.reset();
        }
        std::shared_ptr<State> s_;
    };

    class Receiver {
    public:
        Receiver(const Receiver& o) : s_(o.s_), next_(o.next_) {
            if (!s_) return;
            std::lock_guard lock(s_->mutex);
            ++s_->receivers;
        }
        Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)), next_(o.next_) {}
        Receiver& operator=(Receiver o) noexcept {
            std::swap(s_, o.s_);
            std::swap(next_, o.next_);
            return *this;
        }
        ~Receiver() { release(); }

        // Waits for the next value, a lag report or the end.
        BroadcastRecv<T> recv() {
            if (!s_) return {};
            std::unique_lock lock(s_->mutex);
            s_->sent.wait(lock, [&] { return next_ < s_->end() || s_->senders == 0; });
            return take();
        }

        // Like `recv`, but gives up when `stop` is requested: nothing then.
        std::optional<BroadcastRecv<T>> recv(std::stop_token stop) {
            if (!s_) return BroadcastRecv<T>{};
            std::unique_lock lock(s_->mutex);
            if (!s_->sent.wait(lock, stop, [&] { return next_ < s_->end() || s_->senders == 0; })) return std::nullopt;
            return take();
        }

        // Waits at most `timeout`; nothing when nothing came in that time.
        template <class Rep, class Period>
        std::optional<BroadcastRecv<T>> recv_for(std::chrono::duration<Rep, Period> timeout) {
            if (!s_) return BroadcastRecv<T>{};
            std::unique_lock lock(s_->mutex);
            if (!s_->sent.wait_for(lock, timeout, [&] { return next_ < s_->end() || s_->senders == 0; }))
                return std::nullopt;
            return take();
        }

        // Waits for the next value and passes over lag reports: the missed values are gone, the oldest one still
        // held comes next. Nothing at the end, or once `stop` is requested.
        std::optional<T> next(std::stop_token stop = {}) {
            for (;;) {
                auto r = recv(stop);
                if (!r || r->closed()) return std::nullopt;
                if (r->is_value()) return std::move(r->value);
            }
        }

        // Never waits; nothing when no value is waiting and senders remain.
        std::optional<BroadcastRecv<T>> try_recv() {
            if (!s_) return BroadcastRecv<T>{};
            std::lock_guard lock(s_->mutex);
            if (next_ >= s_->end() && s_->senders != 0) return std::nullopt;
            return take();
        }

    private:
        friend class Broadcast;
        Receiver(std::shared_ptr<State> s, std::uint64_t next) : s_(std::move(s)), next_(next) {
            if (s_) ++s_->receivers;  // the caller holds the lock
        }

        BroadcastRecv<T> take() {  // with the lock held, and a value, a lag or the end due
            BroadcastRecv<T> r;
            if (next_ < s_->first) {
                r.kind = BroadcastRecv<T>::Kind::Lagged;
                r.missed = s_->first - next_;
                next_ = s_->first;
            } else if (next_ < s_->end()) {
                r.kind = BroadcastRecv<T>::Kind::Value;
                r.value = s_->held[static_cast<std::size_t>(next_ - s_->first)];
                ++next_;
            }
            return r;
        }

        void release() {
            if (!s_) return;
            std::deque<T> dropped;  // destroyed outside the lock
            {
                std::lock_guard lock(s_->mutex);
                if (--s_->receivers == 0) {
                    // Nobody can read what is held any more: later receivers start after it anyway.
                    s_->first = s_->end();
                    dropped.swap(s_->held);
                }
            }
            s_.reset();
        }

        std::shared_ptr<State> s_;
        std::uint64_t next_ = 0;
    };

    // A channel that holds the last `capacity` values (at least one); receivers come from `Sender::subscribe`.
    static Sender make(std::size_t capacity) { return Sender(std::make_shared<State>(capacity)); }
};

}  // namespace qm
