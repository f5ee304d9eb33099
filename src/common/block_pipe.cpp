/*
 * Cuts a byte stream into blocks and gives each block to two jobs on their own threads. `write`
 * fills `block_`, which only the calling side touches, and `hand_over` moves it into `queue_`
 * under `m_`. Both `run` loops go through that queue at their own pace; a block both have finished
 * leaves it, and its buffer returns through `spare_`.
 */
#include "common/block_pipe.hpp"

#include <algorithm>
#include <utility>

namespace qm {

BlockPipe::BlockPipe(Job first, Job second, std::size_t block, std::size_t queued)
    : jobs_{std::move(first), std::move(second)},
      block_size_(block),
      queued_(queued),
      threads_{std::thread([this] { run(First); }), std::thread([this] { run(Second); })} {
    block_.reserve(block_size_);
}

BlockPipe::~BlockPipe() {
    // After `finish` the threads are already joined, so nothing is left to drop.
    if (!threads_[First].joinable()) return;
    {
        std::lock_guard lock(m_);
        dropped_ = true;
    }
    stop();
}

std::error_code BlockPipe::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto take = std::min(bytes.size(), block_size_ - block_.size());
        block_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (block_.size() >= block_size_)
            if (auto e = hand_over()) return e;
    }
    std::lock_guard lock(m_);
    return error_;
}

std::error_code BlockPipe::finish() {
    std::error_code e;
    if (!block_.empty()) e = hand_over();
    stop();
    // The threads are joined by now, so `error_` needs no lock.
    return error_ ? error_ : e;
}

std::error_code BlockPipe::hand_over() {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return error_ || queue_.size() < queued_; });
    if (error_) return error_;
    queue_.push_back(Block{std::move(block_)});
    ++pushed_;
    block_.clear();
    if (!spare_.empty()) {
        block_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
    if (block_.capacity() < block_size_) block_.reserve(block_size_);
    return {};
}

void BlockPipe::stop() {
    {
        std::lock_guard lock(m_);
        closing_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

// One job over every block in turn. A block stays in the queue (and in place: a deque keeps its elements where
// they are as it grows at the back) until both jobs are done with it.
void BlockPipe::run(Which which) {
    std::uint64_t next = 0;
    std::unique_lock lock(m_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || next < pushed_; });
        // Closing alone does not end the loop: blocks already pushed are taken first.
        if (next == pushed_) return;
        // With `next` 5 and `popped_` 3 this is `queue_[2]`. It cannot be popped before this job
        // marks it done, so the reference outlives the unlock.
        Block& block = queue_[next - popped_];
        // A skipped block is still marked done below, so the queue keeps emptying.
        const bool skip = dropped_ || error_;
        lock.unlock();
        std::error_code e;
        if (!skip) e = jobs_[which](block.bytes);
        lock.lock();
        if (e && !error_) error_ = e;
        block.done[which] = true;
        ++next;
        while (!queue_.empty() && queue_.front().done[First] && queue_.front().done[Second]) {
            queue_.front().bytes.clear();
            spare_.push_back(std::move(queue_.front().bytes));
            queue_.pop_front();
            ++popped_;
        }
        changed_.notify_all();
    }
}

}  // namespace qm
