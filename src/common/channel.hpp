// A bounded channel between threads: senders block while it is full (so a fast producer cannot run more than
// `capacity` values ahead of a slow consumer), or use `try_send` to drop what does not fit. Dropping the receiver
// closes the channel for the senders; dropping the last sender lets the receiver drain what is queued and then
// see the end. Senders are copyable (many producers), the receiver is not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qm {

enum class TrySend { Sent, Full, Closed };

template <class T>
class Channel {
    struct State {
        explicit State(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
        std::mutex mutex;
        std::condition_variable room;   // a value was taken or the receiver left
        std::condition_variable ready;  // a value was queued or the last sender left
        std::deque<T> queue;
        std::size_t capacity;
        std::size_t senders = 1;
        bool receiver_gone = false;
    };

public:
    class Sender {
    public:
        Sender(const Sender& o) : s_(o.s_) {
            if (s_) {
                std::lock_guard lock(s_->mutex);
                ++s_->senders;
            }
        }
        Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
        Sender& operator=(Sender o) noexcept {
            std::swap(s_, o.s_);
            return *this;
        }
        ~Sender() { release(); }

        // Waits for room; false when the receiver is gone (the value is then dropped).
        bool send(T value) {
            if (!s_) return false;
            std::unique_lock lock(s_->mutex);
            s_->room.wait(lock, [&] { return s_->receiver_gone || s_->queue.size() < s_->capacity; });
            if (s_->receiver_gone) return false;
            s_->queue.push_back(std::move(value));
            s_->ready.notify_one();
            return true;
        }

        // Never waits: a full channel drops the value.
        TrySend try_send(T value) {
            if (!s_) return TrySend::Closed;
            std::lock_guard lock(s_->mutex);
            if (s_->receiver_gone) return TrySend::Closed;
            if (s_->queue.size() >= s_->capacity) return TrySend::Full;
            s_->queue.push_back(std::move(value));
            s_->ready.notify_one();
            return TrySend::Sent;
        }

        // True once the receiver is gone: nothing sent from now on is read.
        bool closed() const {
            if (!s_) return true;
            std::lock_guard lock(s_->mutex);
            return s_->receiver_gone;
        }

    private:
        friend class Channel;
        explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {}
        void release() {
            if (!s_) return;
            std::lock_guard lock(s_->mutex);
            if (--s_->senders == 0) s_->ready.notify_all();
            s_.reset();
        }
        std::shared_ptr<State> s_;
    };

    class Receiver {
    public:
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
        Receiver& operator=(Receiver&& o) noexcept {
            if (this != &o) {
                close();
                s_ = std::move(o.s_);
            }
            return *this;
        }
        ~Receiver() { close(); }

        // Waits for the next value; nothing once every sender is gone and the queue is drained.
        std::optional<T> recv() {
            if (!s_) return std::nullopt;
            std::unique_lock lock(s_->mutex);
            s_->ready.wait(lock, [&] { return !s_->queue.empty() || s_->senders == 0; });
            return take();
        }

        // Waits at most `timeout`; nothing on time-out or at the end (tell them apart with `finished`).
        template <class Rep, class Period>
        std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
            if (!s_) return std::nullopt;
            std::unique_lock lock(s_->mutex);
            s_->ready.wait_for(lock, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
            return take();
        }

        // Never waits.
        std::optional<T> try_recv() {
            if (!s_) return std::nullopt;
            std::lock_guard lock(s_->mutex);
            return take();
        }

        // True when every sender is gone and nothing is left to read.
        bool finished() const {
            if (!s_) return true;
            std::lock_guard lock(s_->mutex);
            return s_->senders == 0 && s_->queue.empty();
        }

        // Leaves the channel: waiting senders wake up and fail, queued values are dropped.
        void close() {
            if (!s_) return;
            std::deque<T> dropped;  // destroyed outside the lock
            {
                std::lock_guard lock(s_->mutex);
                s_->receiver_gone = true;
                dropped.swap(s_->queue);
            }
            s_->room.notify_all();
            s_.reset();
        }

    private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {}
        std::optional<T> take() {  // with the lock held
            if (s_->queue.empty()) return std::nullopt;
            std::optional<T> v(std::move(s_->queue.front()));
            s_->queue.pop_front();
            s_->room.notify_one();
            return v;
        }
        std::shared_ptr<State> s_;
    };

    // A channel that holds at most `capacity` values (at least one).
    static std::pair<Sender, Receiver> make(std::size_t capacity) {
        auto s = std::make_shared<State>(capacity);
        return {Sender(s), Receiver(s)};
    }
};

}  // namespace qm
