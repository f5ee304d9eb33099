// The loop's tasks beyond the plain cases of program_test.cpp: jobs and streams that own move-only values,
// jobs and streams that throw (each answers with a failure message), the end of the program with streams still
// running (stopped through their sink, and never waited for beyond the bound), long streams on threads of their
// own, and messages of a type the application does not take.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <algorithm>
#include <variant>

#include "support/log_capture.hpp"
#include "ui/program.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// What reached `update`: a text message as it is, a failure as "failed: <text>"; `on` answers text messages.
struct Recorder : Application {
    std::vector<std::string> log;
    std::function<Task(const std::string&)> on;
    Task update(Message m) override {
        if (const auto* s = m.get<std::string>()) {
            log.push_back(*s);
            if (on) return on(*s);
        } else if (const auto* f = m.get<JobFailed>()) {
            log.push_back("failed: " + f->error);
        } else {
            log.push_back("?");
        }
        return {};
    }
    Element view() const override { return space(Fill, Fill); }
};

Message msg(std::string s) { return Message(std::move(s)); }

template <class F>
bool pump_until(F&& done, std::chrono::milliseconds timeout = 5s) {
    const auto end = Clock::now() + timeout;
    while (!done() && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

std::unique_ptr<Program> open(Application& app, Task first, Runtime::Options runtime = {}) {
    testing::ensure_app();
    ProgramSettings settings;
    settings.window.title = "test";
    settings.window.size = {320, 200};
    settings.window.renderer = WindowSettings::Renderer::Raster;
    settings.runtime = runtime;
    auto program = std::make_unique<Program>(app, settings);
    program->start(std::move(first));
    return program;
}

// A value that can only be moved, as a launch's event stream is.
struct Owned {
    std::unique_ptr<std::string> text;
};

TEST(Tasks, JobsAndStreamsMayOwnMoveOnlyValues) {
    Recorder app;
    Owned for_job{std::make_unique<std::string>("job")}, for_stream{std::make_unique<std::string>("stream")};
    Owned for_reply{std::make_unique<std::string>("reply")};
    auto program = open(app, Task::batch(Task::perform_blocking([o = std::move(for_job)] { return msg(*o.text); }),
                                         Task::long_stream([o = std::move(for_stream)](const Sink& sink) {
                                             sink(msg(*o.text));
                                         }),
                                         Task::window_info([o = std::move(for_reply)](const WindowInfo&) {
                                             return msg(*o.text);
                                         })));
    ASSERT_TRUE(pump_until([&] { return app.log.size() == 3; }));
    std::sort(app.log.begin(), app.log.end());
    EXPECT_EQ(app.log, (std::vector<std::string>{"job", "reply", "stream"}));
}

// ---- a job or stream that throws ----

struct ThrowCase {
    std::string name;
    std::function<Task()> task;
    std::vector<std::string> expected;  // what reaches update, in order
};
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

FailureMapping mapped(std::string prefix) {
    return [prefix](std::string error) { return msg(prefix + error); };
}

class AThrowingTask : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(AThrowingTask, AnswersWithItsFailureMessage) {
    Recorder app;
    test::LogCapture log;
    auto program = open(app, GetParam().task());
    ASSERT_TRUE(pump_until([&] { return app.log.size() >= GetParam().expected.size(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(app.log, GetParam().expected);
    EXPECT_TRUE(log.contains("a background job failed")) << log.text();
}

Message throws_runtime_error() { throw std::runtime_error("disk full"); }

INSTANTIATE_TEST_SUITE_P(
    Loop, AThrowingTask,
    ::testing::Values(
        ThrowCase{"job_default", [] { return Task::perform(throws_runtime_error); }, {"failed: disk full"}},
        ThrowCase{"blocking_job_default", [] { return Task::perform_blocking(throws_runtime_error); },
                  {"failed: disk full"}},
        ThrowCase{"job_mapped", [] { return Task::perform_blocking(throws_runtime_error, mapped("loaded: ")); },
                  {"loaded: disk full"}},
        ThrowCase{"job_not_an_exception_class",
                  [] { return Task::perform([]() -> Message { throw 42; }); }, {"failed: unknown exception"}},
        ThrowCase{"mapping_throws_too",
                  [] {
                      return Task::perform(throws_runtime_error,
                                           [](std::string) -> Message { throw std::runtime_error("again"); });
                  },
                  {"failed: disk full"}},
        ThrowCase{"stream_after_two_messages",
                  [] {
                      return Task::stream([](const Sink& sink) {
                          sink(msg("one"));
                          sink(msg("two"));
                          throw std::runtime_error("cut off");
                      });
                  },
                  {"one", "two", "failed: cut off"}},
        ThrowCase{"long_stream_mapped",
                  [] {
                      return Task::long_stream(
                          [](const Sink& sink) {
                              sink(msg("started"));
                              throw std::runtime_error("game lost");
                          },
                          mapped("ended: "));
                  },
                  {"started", "ended: game lost"}}),
    [](const auto& info) { return info.param.name; });

// ---- the end of the program ----

// A producer's hold that the test lets go of at its end: a producer abandoned by the program may still run then.
struct Gate {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Waits until released or stopped (an empty token never stops); true when stopped.
    bool wait(std::stop_token stop, std::chrono::milliseconds at_most = 20s) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, stop, at_most, [&] { return open; });
        return stop.stop_requested();
    }
};

TEST(ProgramEnd, StopsItsStreamsThroughTheirSinks) {
    Recorder app;
    auto gate = std::make_shared<Gate>();
    auto stopped = std::make_shared<std::atomic<int>>(0);
    auto producer = [gate, stopped](const Sink& sink) {
        sink(msg("running"));
        if (gate->wait(sink.stop_token())) ++*stopped;
    };
    auto program = open(app, Task::batch(Task::stream(producer), Task::long_stream(producer)));
    ASSERT_TRUE(pump_until([&] { return app.log.size() == 2; }));
    const auto begin = Clock::now();
    program.reset();
    EXPECT_LT(Clock::now() - begin, 1s) << "a producer that honours the stop is not waited for long";
    EXPECT_EQ(stopped->load(), 2);
    gate->release();
}

TEST(ProgramEnd, WaitsNoLongerThanItsBoundForWorkThatIgnoresTheStop) {
    Recorder app;
    auto gate = std::make_shared<Gate>();
    auto stubborn = [gate](const Sink& sink) {
        sink(msg("running"));
        gate->wait({});
    };
    // The blocking call reports that it runs: until a pool thread takes it, it is only queued, and queued work
    // is dropped at the end rather than waited for (a loaded machine can take it after the streams have spoken).
    auto blocking_runs = std::make_shared<std::atomic<bool>>(false);
    auto program = open(app, Task::batch(Task::long_stream(stubborn), Task::stream(stubborn),
                                         Task::perform_blocking([gate, blocking_runs] {
                                             *blocking_runs = true;
                                             gate->wait({});
                                             return msg("late");
                                         })));
    ASSERT_TRUE(pump_until([&] { return app.log.size() == 2 && blocking_runs->load(); }));
    test::LogCapture log;
    const auto begin = Clock::now();
    program.reset();
    const auto waited = Clock::now() - begin;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 4s);
    EXPECT_TRUE(log.contains("background work still running at the end; not waiting for it jobs=3")) << log.text();
    gate->release();
}

TEST(LongStreams, NeverHoldAPlaceOfTheBlockingPool) {
    Recorder app;
    app.on = [](const std::string& m) {
        if (m == "call") return Task::perform_blocking([] { return msg("call answered"); });
        return Task{};
    };
    auto gate = std::make_shared<Gate>();
    auto game = [gate](const Sink& sink) {
        sink(msg("game running"));
        gate->wait(sink.stop_token());
    };
    // One blocking thread: were the two games' streams on it, the second would not start and the call would
    // wait for both games to end.
    auto program = open(app, Task::batch(Task::long_stream(game), Task::long_stream(game)), {.blocking_threads = 1});
    ASSERT_TRUE(pump_until([&] { return app.log.size() == 2; }));
    program->sink()(msg("call"));
    ASSERT_TRUE(pump_until([&] { return app.log.size() == 4; }));
    EXPECT_EQ(app.log.back(), "call answered");
    gate->release();
}

// ---- messages of a type the application does not take ----

struct Ping {};
struct Pong {
    int n;
};
struct Stray {};
using PingPong = std::variant<Ping, Pong>;

struct Typed : TypedApplication<PingPong> {
    std::vector<std::string> seen;
    Task handle(PingPong m) override {
        seen.push_back(std::visit(
            [](const auto& v) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Pong>) return "pong " + std::to_string(v.n);
                else return "ping";
            },
            m));
        return {};
    }
    Element view() const override { return space(); }
};

TEST(TypedApplication, TakesItsVariantWholeOrAsOneAlternativeAndReportsOtherTypes) {
    Typed app;
    Application& loop_side = app;  // the loop calls through the interface
    test::LogCapture log;
    loop_side.update(PingPong{Pong{2}});
    loop_side.update(Ping{});
    loop_side.update(Pong{3});
    loop_side.update(Stray{});
    EXPECT_EQ(app.seen, (std::vector<std::string>{"pong 2", "ping", "pong 3"}));
#ifdef NDEBUG
    EXPECT_FALSE(log.contains("does not handle")) << "reported in debug builds only";
#else
    EXPECT_TRUE(log.contains("a message of a type the application does not handle was dropped")) << log.text();
    EXPECT_TRUE(log.contains("Stray")) << log.text();
#endif
}

}  // namespace
}  // namespace qm
