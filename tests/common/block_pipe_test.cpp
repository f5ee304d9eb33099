/*
 * Pushes byte strings through a BlockPipe and checks what its two jobs receive. Each Seen supplies
 * a job that records block sizes and bytes under a mutex, and the tests read those records once
 * the pipe has finished or been destroyed. The cases cover how writes are cut into 16-byte blocks,
 * how a failure in one job reaches the writer, and what an unfinished pipe leaves behind.
 */
#include "common/block_pipe.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace qm {
namespace {

// What one job saw: the bytes in the order given, and the size of each block.
struct Seen {
    std::mutex m;
    std::string bytes;
    std::vector<std::size_t> blocks;
    // The job keeps a pointer to this Seen, so the Seen must outlive the pipe. A default error
    // code converts to false, so such a job accepts every block.
    BlockPipe::Job job(std::error_code fail_at_second_block = {}) {
        return [this, fail_at_second_block](std::string_view block) {
            std::lock_guard lock(m);
            blocks.push_back(block.size());
            // The refused block is counted in blocks but its bytes are not kept.
            if (fail_at_second_block && blocks.size() == 2) return fail_at_second_block;
            bytes.append(block);
            return std::error_code{};
        };
    }
};

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // i * 7 alone repeats after 26 bytes; with i / 13 added the text repeats only after 169, so
    // swapped neighbouring blocks show.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

struct PieceCase {
    std::string name;
    std::size_t total;
    // Must not be zero, because the write loop advances by it.
    std::size_t piece;  // the size of each write
    std::vector<std::size_t> blocks;
};
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class BlockPipePieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(BlockPipePieces, BothJobsSeeEveryByteInOrderInWholeBlocks) {
    const auto& c = GetParam();
    const std::string all = pattern(c.total);
    Seen first, second;
    {
        BlockPipe pipe(first.job(), second.job(), 16, 2);
        for (std::size_t at = 0; at < all.size(); at += c.piece)
            ASSERT_FALSE(pipe.write(std::string_view(all).substr(at, c.piece)));
        EXPECT_FALSE(pipe.finish());
    }
    EXPECT_EQ(first.bytes, all);
    EXPECT_EQ(second.bytes, all);
    EXPECT_EQ(first.blocks, c.blocks);
    EXPECT_EQ(second.blocks, c.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, BlockPipePieces,
    ::testing::Values(PieceCase{"nothing", 0, 1, {}}, PieceCase{"less than a block", 5, 5, {5}},
                      PieceCase{"byte by byte over blocks", 40, 1, {16, 16, 8}},
                      PieceCase{"pieces across block ends", 100, 7, {16, 16, 16, 16, 16, 16, 4}},
                      PieceCase{"one piece of many blocks", 64, 64, {16, 16, 16, 16}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BlockPipe, AFailedJobFailsTheWritesAndTheFinishAndEndsTheWorkOfBoth) {
    const auto failure = std::make_error_code(std::errc::no_space_on_device);
    const std::string all = pattern(16 * 50);
    Seen hash, file;
    BlockPipe pipe(hash.job(), file.job(failure), 16, 2);
    std::error_code first_error;
    for (std::size_t at = 0; at < all.size() && !first_error; at += 16) first_error = pipe.write(all.substr(at, 16));
    // The queue holds two blocks: the failure is seen before the whole has been handed over.
    EXPECT_EQ(first_error, failure);
    EXPECT_EQ(pipe.finish(), failure);
    EXPECT_EQ(file.bytes, all.substr(0, 16));
    EXPECT_LT(hash.blocks.size(), 50u);
}

TEST(BlockPipe, DroppedUnfinishedItEndsItsThreads) {
    Seen first, second;
    {
        BlockPipe pipe(first.job(), second.job(), 16, 2);
        ASSERT_FALSE(pipe.write(pattern(40)));
    }  // no finish: what waits is dropped, and the destructor returns
    // 40 bytes make two whole blocks, so at most 32 arrive; the 8 left over would need finish.
    EXPECT_LE(first.bytes.size(), 32u);
}

}  // namespace
}  // namespace qm
