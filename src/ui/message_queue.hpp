// The one queue through which everything that runs off the GUI thread hands its messages back to it. The
// queue wakes the GUI thread once when it turns non-empty; the GUI thread then drains it in one go. A value of
// the GUI layer without Qt: the event sources of a subscription push into it.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "ui/message.hpp"

namespace qm::ui {

class MessageQueue {
public:
    // `wake` is called from the pushing thread when a push finds the queue empty (one call per drain).
    explicit MessageQueue(std::function<void()> wake = {});

    void push(Message message);
    // Everything queued, in the order it was pushed.
    std::vector<Message> drain();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::function<void()> wake_;
};

}  // namespace qm::ui
