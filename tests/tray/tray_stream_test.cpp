/*
 * Checks the path from the tray channel to the GUI layer's messages: an event sent into the
 * channel is read by the stream, turned into a message by the mapping function and put in a queue.
 * connect starts the stream on a Loop's queue and returns the function that stops it. The mapping
 * runs on a thread other than the test's, so the test polls the queue and guards what it shares
 * with the mapping.
 */
#include "tray/tray_stream.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/support.hpp"
#include "ui/runtime.hpp"

namespace qm {
namespace {

using tray::TrayEvent;

// What was seen is kept between calls, so the count given to wait_for is a total since the start,
// not a number of new messages.
struct Loop {
    std::shared_ptr<ui::MessageQueue> queue = std::make_shared<ui::MessageQueue>();
    std::vector<TrayEvent> seen;

    // Drains the queue until `count` messages have come.
    bool wait_for(std::size_t count) {
        return test::eventually([&] {
            // Each message must hold a TrayEvent, as both tests' mappings ensure; the pointer is
            // used unchecked.
            for (auto& m : queue->drain()) seen.push_back(*m.get<TrayEvent>());
            return seen.size() >= count;
        });
    }
};

std::string names(const std::vector<TrayEvent>& events) {
    std::string out;
    for (auto e : events) out += std::string(out.empty() ? "" : " ") + std::string(tray::to_string(e));
    return out;
}

// std::get throws if the subscription is not an external source.
std::function<void()> connect(const ui::Subscription& source, const Loop& loop) {
    return std::get<ui::Subscription::External>(source.source).connect(ui::Sink(loop.queue));
}

TEST(TrayStream, EventsSentAfterTheStartBecomeMessagesInOrder) {
    auto sender = tray::make_tray_channel();
    // The event is not kept for later either: the list expected below starts with Open, not Exit.
    EXPECT_FALSE(sender.send(TrayEvent::Exit)) << "nobody listens before the stream starts";
    Loop loop;
    auto stop = connect(tray::event_source("tray", sender, [](TrayEvent e) { return ui::Message(e); }), loop);
    for (auto e : {TrayEvent::Open, TrayEvent::MinimizeToTray, TrayEvent::StopGame, TrayEvent::Exit}) sender.send(e);
    ASSERT_TRUE(loop.wait_for(4));
    EXPECT_EQ(names(loop.seen), "Open MinimizeToTray StopGame Exit");

    stop();
    // Checked without waiting, so the receiver must be gone by the time stop returns.
    EXPECT_EQ(sender.receiver_count(), 0u) << "a stopped stream lets go of its receiver";
    EXPECT_FALSE(sender.send(TrayEvent::Open));
}

// While the reader is held at Open, 40 more events are sent. The channel keeps the last 32, so the
// 8 StopGame are lost and the 32 Exit remain: 33 messages, and MinimizeToTray is the 34th.
TEST(TrayStream, AReaderMoreThan32BehindSkipsTheMissedAndGoesOn) {
    auto sender = tray::make_tray_channel();
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    bool first_taken = false;
    Loop loop;
    auto stop = connect(tray::event_source("tray", sender,
                                           [&](TrayEvent e) {
                                               std::unique_lock lock(mutex);
                                               if (!first_taken) {  // the program is busy with the first event
                                                   first_taken = true;
                                                   changed.notify_all();
                                                   // The wait gives up the mutex, which lets the test's
                                                   // thread see first_taken and later set release.
                                                   changed.wait(lock, [&] { return release; });
                                               }
                                               return ui::Message(e);
                                           }),
                        loop);
    sender.send(TrayEvent::Open);
    {
        std::unique_lock lock(mutex);
        // Open must have left the channel before the flood, or it would be among the events pushed
        // out.
        changed.wait(lock, [&] { return first_taken; });
    }
    for (int i = 0; i < 8; ++i) sender.send(TrayEvent::StopGame);
    for (int i = 0; i < 32; ++i) sender.send(TrayEvent::Exit);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(loop.wait_for(33));
    sender.send(TrayEvent::MinimizeToTray);
    ASSERT_TRUE(loop.wait_for(34));
    std::vector<TrayEvent> expected{TrayEvent::Open};
    expected.insert(expected.end(), 32, TrayEvent::Exit);
    expected.push_back(TrayEvent::MinimizeToTray);
    EXPECT_EQ(names(loop.seen), names(expected));
    // The mapping refers to locals of this test, so the stream is stopped before they go.
    stop();
}

}  // namespace
}  // namespace qm
