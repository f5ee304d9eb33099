/*
 * Checks a bounded channel whose make returns a sender and a receiver. The tests follow values
 * from one end to the other, fill the channel to its capacity, and let either end leave while the
 * other still works. Where a send has to wait for room, it runs on its own thread.
 */
#include "common/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/support.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAndEndsWhenTheLastSenderLeaves) {
    auto [tx, rx] = Channel<std::string>::make(4);
    {
        // copy and gone both die with this block, so no sender is left when the receiver starts,
        // and the two values sent earlier are still delivered before the end.
        auto copy = tx;
        ASSERT_TRUE(tx.send("a"));
        ASSERT_TRUE(copy.send("b"));
        auto gone = std::move(tx);  // a moved-from sender holds nothing
    }
    EXPECT_EQ(rx.recv(), "a");
    EXPECT_EQ(rx.recv(), "b");
    EXPECT_EQ(rx.recv(), std::nullopt);
    EXPECT_TRUE(rx.finished());
}

TEST(Channel, TrySendDropsWhatDoesNotFit) {
    auto [tx, rx] = Channel<int>::make(2);
    EXPECT_EQ(tx.try_send(1), TrySend::Sent);
    EXPECT_EQ(tx.try_send(2), TrySend::Sent);
    // The refused 3 is lost for good: the receiver later gets 1, 2 and 4.
    EXPECT_EQ(tx.try_send(3), TrySend::Full);
    EXPECT_EQ(rx.try_recv(), 1);
    EXPECT_EQ(tx.try_send(4), TrySend::Sent);
    EXPECT_EQ(rx.try_recv(), 2);
    EXPECT_EQ(rx.try_recv(), 4);
    EXPECT_EQ(rx.try_recv(), std::nullopt);
    EXPECT_FALSE(rx.finished());
    EXPECT_EQ(rx.recv_for(10ms), std::nullopt);
}

TEST(Channel, AProducerNeverRunsMoreThanTheCapacityAhead) {
    constexpr int kCapacity = 5, kCount = 200;
    auto [tx, rx] = Channel<int>::make(kCapacity);
    std::atomic<int> sent{0};
    std::thread producer([&sent, tx = std::move(tx)]() mutable {
        for (int i = 0; i < kCount; ++i) {
            ASSERT_TRUE(tx.send(i));
            // Counts a send only after it returned, so the count stays at 5 while the sixth send
            // waits.
            ++sent;
        }
    });
    ASSERT_TRUE(test::eventually([&] { return sent.load() == kCapacity; }));
    // Gives a sixth send time to slip through if the bound did not hold.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sent.load(), kCapacity);  // the producer waits for room
    int received = 0;
    while (auto v = rx.recv()) {
        EXPECT_EQ(*v, received);
        ++received;
        // After the first receive a sixth send may complete, giving 6 - 1 = 5.
        EXPECT_LE(sent.load() - received, kCapacity);
        if (received % 20 == 0) std::this_thread::sleep_for(1ms);
    }
    producer.join();
    EXPECT_EQ(received, kCount);
}

TEST(Channel, DroppingTheReceiverWakesAndFailsAWaitingSender) {
    auto [tx, rx] = Channel<int>::make(1);
    ASSERT_TRUE(tx.send(1));
    // -1 means the send has not returned, 0 that it failed and 1 that it succeeded.
    std::atomic<int> result{-1};
    std::thread producer([&result, tx = std::move(tx)]() mutable { result = tx.send(2) ? 1 : 0; });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(result.load(), -1);
    { auto leaving = std::move(rx); }
    producer.join();
    EXPECT_EQ(result.load(), 0);
}

TEST(Channel, SendersSeeTheReceiverLeave) {
    auto [tx, rx] = Channel<int>::make(3);
    EXPECT_FALSE(tx.closed());
    rx.close();
    EXPECT_TRUE(tx.closed());
    EXPECT_FALSE(tx.send(1));
    EXPECT_EQ(tx.try_send(1), TrySend::Closed);
}

}  // namespace
}  // namespace qm
