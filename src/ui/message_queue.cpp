/*
 * Collects messages under a mutex and hands them all over in a single swap.
 */
#include "ui/message_queue.hpp"

namespace qm::ui {

MessageQueue::MessageQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void MessageQueue::push(Message message) {
    bool was_empty;
    {
        std::lock_guard lock(mutex_);
        was_empty = messages_.empty();
        messages_.push_back(std::move(message));
    }
    // Runs after the lock is released, so a wake that calls back into the queue cannot deadlock.
    if (was_empty && wake_) wake_();
}

std::vector<Message> MessageQueue::drain() {
    std::vector<Message> out;
    std::lock_guard lock(mutex_);
    out.swap(messages_);
    return out;
}

std::size_t MessageQueue::size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

}  // namespace qm::ui
