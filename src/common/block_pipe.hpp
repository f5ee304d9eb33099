// Bytes that arrive piece by piece (a download's body) handed on in blocks to two jobs, each on a thread of its
// own: typically a digest and a file write. On the receiving thread the two cost more than the transfer itself;
// here the transfer, the digest and the disk all go on at once. At most `queued` blocks wait besides the one
// being filled, so memory stays flat whatever the size of the whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace qm {

class BlockPipe {
public:
    // A job over one block; an error ends the work of both jobs (the later blocks are skipped).
    using Job = std::function<std::error_code(std::string_view)>;

    BlockPipe(Job first, Job second, std::size_t block = 1024 * 1024, std::size_t queued = 4);
    BlockPipe(const BlockPipe&) = delete;
    BlockPipe& operator=(const BlockPipe&) = delete;
    // Drops what still waits.
    ~BlockPipe();

    // Takes the bytes (waiting while the queue is full); the first error of the jobs so far, once one has failed.
    std::error_code write(std::string_view bytes);
    // Hands on the last block and waits until both jobs are done with every block: the first error of the jobs.
    // Nothing can be written afterwards.
    std::error_code finish();

private:
    enum Which { First, Second };
    struct Block {
        std::string bytes;
        bool done[2] = {false, false};  // by Which
    };

    std::error_code hand_over();
    void stop();
    void run(Which which);

    Job jobs_[2];
    const std::size_t block_size_;
    const std::size_t queued_;
    std::string block_;  // the receiving thread's block being filled
    std::mutex m_;
    std::condition_variable changed_;
    std::deque<Block> queue_;
    std::uint64_t pushed_ = 0;         // blocks handed over
    std::uint64_t popped_ = 0;         // blocks done with and dropped from the front
    std::vector<std::string> spare_;   // buffers of finished blocks, filled again
    std::error_code error_;
    bool closing_ = false;
    bool dropped_ = false;
    std::thread threads_[2];  // last: they start once everything they use is made
};

}  // namespace qm
