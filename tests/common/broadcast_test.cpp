/*
 * Checks a Broadcast channel of int, mostly by playing short scripts and comparing the log they
 * leave with an expected line. play turns each step into a call on a sender or a receiver, while
 * describe and drain turn what is received into words for the log. Since play only uses try_recv,
 * a script runs on one thread and cannot hang on an empty channel. The tests after the table cover
 * the waiting calls, with a second thread where one is needed.
 */
#include "common/broadcast.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using Chan = Broadcast<int>;

// A script of steps on one channel, separated by blanks:
//   +a   subscribe receiver a            -a   drop receiver a        =b:a  copy receiver a as b
//   7    send 7 ("drop" is written when the send was dropped)         7..9  send 7, 8 and 9
//   a?   receive on a without waiting: "a=7", "a=lag3", "a=end" or "a=empty"
//   a*   receive on a until nothing waits or the end: runs of values written as "a=3..9"
//   c    copy the sender                 xc   drop that copy          x     drop the first sender
struct BroadcastCase {
    std::string name;
    std::size_t capacity;
    std::string script;
    std::string expected;
};

void PrintTo(const BroadcastCase& c, std::ostream* os) { *os << c.name << " [" << c.script << "]"; }

// An empty optional means nothing was waiting, which differs from the end: there a result is
// present but is neither a value nor a lag.
std::string describe(char name, const std::optional<BroadcastRecv<int>>& r) {
    std::string out(1, name);
    if (!r) return out + "=empty";
    if (r->is_value()) return out + "=" + std::to_string(*r->value);
    if (r->lagged()) return out + "=lag" + std::to_string(r->missed);
    return out + "=end";
}

// Reads until the channel is empty or closed and folds consecutive values into one entry. With 9
// to 40 waiting after a lag of 8, it writes "a=lag8" and then "a=9..40". A single value would be
// written as "a=9..9".
template <class Write>
void drain(char name, Chan::Receiver& receiver, Write&& write) {
    std::optional<std::pair<int, int>> run;  // consecutive values not yet written
    // Does nothing when no run is open, so it can be called before every entry.
    auto flush = [&] {
        if (run) write(std::string(1, name) + "=" + std::to_string(run->first) + ".." + std::to_string(run->second));
        run.reset();
    };
    for (;;) {
        auto r = receiver.try_recv();
        // Only a value exactly one above the last extends the run; a gap closes it and starts
        // another.
        if (r && r->is_value() && run && *r->value == run->second + 1) {
            run->second = *r->value;
            continue;
        }
        // The open run must be written before a lag or the end, or the log would show them out of
        // order.
        flush();
        if (r && r->is_value()) {
            run.emplace(*r->value, *r->value);
            continue;
        }
        if (r) write(describe(name, r));
        // A lag does not stop the loop, because the held values still follow it.
        if (!r || r->closed()) return;
    }
}

// Runs one script and returns its log. Sends and subscriptions go through the first sender, so a
// script must not use them after "x"; the copy only keeps the channel open.
std::string play(std::size_t capacity, const std::string& script) {
    std::optional<Chan::Sender> sender = Chan::make(capacity);
    std::optional<Chan::Sender> copy;
    // The optional lets a receiver be dropped on its own while its map entry stays, and a later
    // "+" can fill the entry again.
    std::map<char, std::optional<Chan::Receiver>> receivers;
    std::string log;
    auto write = [&](const std::string& s) { log += (log.empty() ? "" : " ") + s; };
    auto send = [&](int v) {
        if (!sender->send(v)) write("drop");
    };

    std::istringstream steps(script);
    for (std::string step; steps >> step;) {
        // The first character is tested before anything is read as a number, so "-5" would drop
        // receiver 5 rather than send a negative value.
        if (step[0] == '+') {
            receivers[step[1]].emplace(sender->subscribe());
        } else if (step[0] == '-') {
            receivers[step[1]].reset();
        } else if (step[0] == '=') {
            // In "=b:a" character 1 is the new receiver and character 3 the one copied, which must
            // exist.
            receivers[step[1]].emplace(*receivers[step[3]]);
        } else if (step == "c") {
            copy.emplace(*sender);
        } else if (step == "xc") {
            copy.reset();
        } else if (step == "x") {
            sender.reset();
        } else if (step.back() == '?') {
            write(describe(step[0], receivers[step[0]]->try_recv()));
        } else if (step.back() == '*') {
            drain(step[0], *receivers[step[0]], write);
        } else if (auto dots = step.find(".."); dots != std::string::npos) {
            // Both ends are included: "1..5" sends five values.
            for (int v = std::stoi(step.substr(0, dots)); v <= std::stoi(step.substr(dots + 2)); ++v) send(v);
        } else {
            send(std::stoi(step));
        }
    }
    return log;
}

class BroadcastTable : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(BroadcastTable, Plays) { EXPECT_EQ(play(GetParam().capacity, GetParam().script), GetParam().expected); }

// The lag counts follow from the capacity. With room for 3 and 1 already read, sending 2..9 leaves
// 7, 8 and 9 held, so 2 to 6 are missed: lag5. After 7 is read the reader stands at 8; sending
// 10..15 leaves 13 to 15, so 8 to 12 are missed: lag5 again.
INSTANTIATE_TEST_SUITE_P(
    Channel, BroadcastTable,
    ::testing::Values(
        BroadcastCase{"every receiver sees every value", 32, "+a +b 1 2 a? a? b? b? a?", "a=1 a=2 b=1 b=2 a=empty"},
        BroadcastCase{"a send without receivers is dropped", 32, "1 +a 2 a? a?", "drop a=2 a=empty"},
        BroadcastCase{"the last receiver leaving drops what is held", 32, "+a 1 -a 2 +b 3 b? b?", "drop b=3 b=empty"},
        BroadcastCase{"a full channel of 32 is read whole", 32, "+a 1..32 a*", "a=1..32"},
        BroadcastCase{"40 unread of 32: told of 8 missed, then the oldest held", 32, "+a 1..40 a* 41 a?",
                      "a=lag8 a=9..40 a=41"},
        BroadcastCase{"a burst beyond the capacity between two reads", 32, "+a 1..30 a* 31..90 a* +b 91..100 a* b*",
                      "a=1..30 a=lag28 a=59..90 a=91..100 b=91..100"},
        BroadcastCase{"one value past the capacity", 4, "+a 1..5 a? a? a? a? a? a?", "a=lag1 a=2 a=3 a=4 a=5 a=empty"},
        BroadcastCase{"a lagging receiver does not disturb a fresh one", 2, "+a 1..3 +b 4 b? b? a? a? a? a?",
                      "b=4 b=empty a=lag2 a=3 a=4 a=empty"},
        BroadcastCase{"a lag is reported once and counted from the reader's place", 3, "+a 1 a? 2..9 a? a? 10..15 a?",
                      "a=1 a=lag5 a=7 a=lag5"},
        BroadcastCase{"a copied receiver goes on from the same place", 32, "+a 1 2 a? =b:a a? b? b?",
                      "a=1 a=2 b=2 b=empty"},
        BroadcastCase{"the end comes after every sender is gone", 32, "+a c 1 x a? a? xc a? a?",
                      "a=1 a=empty a=end a=end"},
        BroadcastCase{"held values are read before the end", 32, "+a 1..20 x a* a?", "a=1..20 a=end a=end"},
        BroadcastCase{"a lag before the end", 2, "+a 1..3 x a*", "a=lag1 a=2..3 a=end"},
        BroadcastCase{"a receiver subscribed after the end sees the end", 32, "c +a x xc a? a?", "a=end a=end"}),
    [](const auto& info) {
        std::string n;
        // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
        // two case names must differ in more than punctuation.
        for (char ch : info.param.name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(Broadcast, WaitingReceiverWakesForAValueAndForTheEndFromAnotherThread) {
    auto sender = Chan::make(32);
    auto receiver = sender.subscribe();
    std::thread producer([s = std::move(sender)]() mutable {
        // The pauses give the main thread time to be waiting in recv before the value and before
        // the end. The expected results are the same if it arrives late.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s.send(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });  // the last sender leaves when the thread ends
    auto first = receiver.recv();
    ASSERT_TRUE(first.is_value());
    EXPECT_EQ(*first.value, 5);
    EXPECT_TRUE(receiver.recv().closed());
    producer.join();
}

TEST(Broadcast, NextPassesOverALagAndEndsWithTheChannel) {
    auto sender = Chan::make(3);
    auto receiver = sender.subscribe();
    // Five values in a channel of three push out 1 and 2. next skips the lag this causes and
    // returns 3, 4 and 5, then nothing once the sender is gone.
    for (int v = 1; v <= 5; ++v) sender.send(v);
    { auto gone = std::move(sender); }
    std::vector<int> seen;
    while (auto v = receiver.next()) seen.push_back(*v);
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5}));
}

TEST(Broadcast, AWaitGivesUpWhenItsStopIsRequested) {
    auto sender = Chan::make(32);
    auto receiver = sender.subscribe();
    // Starts with a value, so the check below shows that next really returned empty.
    std::optional<int> got = 0;
    std::jthread waiter([&](std::stop_token stop) { got = receiver.next(stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waiter.request_stop();
    // got is written by the waiter, so it may be read only after the join.
    waiter.join();
    EXPECT_FALSE(got.has_value());
    EXPECT_EQ(sender.receiver_count(), 1u) << "the receiver is still subscribed; only the wait ended";
}

TEST(Broadcast, RecvForTimesOutWhileSendersRemain) {
    auto sender = Chan::make(32);
    auto receiver = sender.subscribe();
    // The sender is alive and has sent nothing, so the empty result here means the time ran out.
    EXPECT_FALSE(receiver.recv_for(std::chrono::milliseconds(10)).has_value());
    sender.send(1);
    auto got = receiver.recv_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(got && got->is_value());
    EXPECT_EQ(*got->value, 1);
}

}  // namespace
}  // namespace qm
