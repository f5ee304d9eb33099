// The named mutex between real processes, and the wake-up through the notification-area window.
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "fixture.hpp"
#include "platform/signals.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstance, ASecondProcessSeesTheGuardOfTheFirst) {
    {
        test::Process first(test::probe({"lock"}));
        ASSERT_TRUE(first.wait_for_output("acquired", 30s)) << first.out() << first.err();
        auto here = platform::acquire_instance_lock();
        ASSERT_FALSE(here);
        EXPECT_EQ(here.error().kind, platform::InstanceLockErrorKind::AlreadyHeld);
        EXPECT_EQ(test::run(test::probe({"lock"}).args).out, "held elsewhere\n");
        first.kill();  // a killed holder's mutex is released by the system
        ASSERT_TRUE(first.wait(30s));
    }
    auto after = platform::acquire_instance_lock();
    EXPECT_TRUE(after) << after.error().detail;
}

TEST(SingleInstance, DroppingTheGuardReleasesIt) {
    {
        auto lock = platform::acquire_instance_lock();
        ASSERT_TRUE(lock) << lock.error().detail;
        EXPECT_EQ(test::run(test::probe({"lock"}).args).out, "held elsewhere\n");
    }
    test::Process second(test::probe({"lock"}));
    EXPECT_TRUE(second.wait_for_output("acquired", 30s)) << second.out() << second.err();
}

// One process can hold only one guard, so the two halves of an assignment are seen one at a time: assigning an
// empty guard over the held one lets it go, and the guard assigned in stays held after its source has gone.
TEST(SingleInstance, AssignmentReleasesTheOldGuardAndHoldsTheNew) {
    auto first = platform::acquire_instance_lock();
    ASSERT_TRUE(first) << first.error().detail;
    platform::InstanceLock target = std::move(*first);
    target = std::move(*first);  // `first` holds nothing any more
    {
        auto second = platform::acquire_instance_lock();
        ASSERT_TRUE(second) << second.error().detail;
        target = std::move(*second);
    }
    auto third = platform::acquire_instance_lock();
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().kind, platform::InstanceLockErrorKind::AlreadyHeld);
    EXPECT_EQ(test::run(test::probe({"lock"}).args).out, "held elsewhere\n");
}

TEST(WakeUp, ASecondStartWakesTheRunningInstance) {
    test::Process first(test::probe({"listen"}));
    ASSERT_TRUE(first.wait_for_output("listening", 30s)) << first.out() << first.err();
    EXPECT_EQ(test::run(test::probe({"wake"}).args).out, "answered\n");
    EXPECT_TRUE(first.wait_for_output("woken", 30s)) << first.out();
}

TEST(WakeUp, TheListenerAnswersOnItsOwnThreadAndItsWindowGoesWithIt) {
    std::atomic<int> wakes{0};
    {
        auto lock = platform::acquire_instance_lock();
        ASSERT_TRUE(lock);
        auto listener = platform::WakeUpListener::start(*lock, [&] { ++wakes; });
        ASSERT_TRUE(listener) << listener.error();
        ASSERT_NE(::FindWindowW(L"QuillMarshTrayWindow", nullptr), nullptr);
        EXPECT_EQ(test::run(test::probe({"wake"}).args).out, "answered\n");
        EXPECT_TRUE(test::eventually([&] { return wakes.load() == 1; }, 30s));
    }
    EXPECT_EQ(::FindWindowW(L"QuillMarshTrayWindow", nullptr), nullptr);
    EXPECT_EQ(test::run(test::probe({"wake"}).args).out, "no answer\n");
    EXPECT_EQ(wakes.load(), 1);
}

// "taskkill" without "/F", and the end of the session, reach the launcher as messages to its window: they ask it
// to close as a termination request does, and the window stays until the launcher closes it.
TEST(WakeUp, ACloseMessageToTheWindowIsATerminationRequest) {
    static std::atomic<int> requests{0};
    platform::on_termination_signals([] { ++requests; });
    auto lock = platform::acquire_instance_lock();
    ASSERT_TRUE(lock);
    auto listener = platform::WakeUpListener::start(*lock, [] {});
    ASSERT_TRUE(listener) << listener.error();
    HWND window = ::FindWindowW(L"QuillMarshTrayWindow", nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(::PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_TRUE(test::eventually([&] { return requests.load() == 1; }, 30s));
    EXPECT_EQ(::FindWindowW(L"QuillMarshTrayWindow", nullptr), window);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    EXPECT_TRUE(test::eventually([&] { return requests.load() == 2; }, 30s));
}

}  // namespace
}  // namespace qm
