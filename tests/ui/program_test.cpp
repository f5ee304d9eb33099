// The program loop on the offscreen platform: tasks (streams, delays, emitted messages, widget operations),
// subscriptions by identity, key hooks fed with Qt's own key events, and close requests.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/interface.hpp"
#include "ui/program.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// A timer's tick with the time it fell due.
struct Tick {
    // Set from the instant the timer callback is given, not from the moment the message is
    // handled.
    Clock::time_point due;
};

// An application whose update logs every message (as text) and answers through a hook.
struct Probe : Application {
    // A Tick is logged as "tick" and a string as itself; a message of another type becomes "?".
    struct Entry {
        std::string name;
        Clock::time_point at;
    };
    std::vector<Entry> log;
    // Asked only for string messages and only when set; ticks are logged but never reach it.
    std::function<Task(const std::string&)> on;
    std::function<Element()> make_view = [] { return Element(space(Fill, Fill)); };
    std::function<Subscriptions()> subscriptions = [] { return Subscriptions{}; };
    // depth counts the update calls in progress and deepest keeps its highest value. An update
    // entered from inside another one would leave deepest at 2.
    int depth = 0, deepest = 0;

    // Logs before asking the hook, so a message stands in the log ahead of whatever the returned
    // task sends.
    Task update(Message m) override {
        ++depth;
        deepest = std::max(deepest, depth);
        const auto* s = m.get<std::string>();
        // For a tick the entry holds the due time; for other messages it holds the time of
        // handling. Comparisons between ticks are therefore free of event loop lag.
        if (const auto* t = m.get<Tick>()) log.push_back({"tick", t->due});
        else log.push_back({s ? *s : "?", Clock::now()});
        // The hook runs while depth is still raised, so a nested update set off from within it
        // would be counted.
        Task t = on && s ? on(*s) : Task{};
        --depth;
        return t;
    }
    Element view() const override { return make_view(); }
    Subscriptions subscription() const override { return subscriptions(); }

    std::size_t count(const std::string& name) const {
        return std::size_t(std::count_if(log.begin(), log.end(), [&](const Entry& e) { return e.name == name; }));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : log) out.push_back(e.name);
        return out;
    }
};

// Turns a literal into a std::string first, because that is the type update looks for in the
// message.
Message msg(std::string s) { return Message(std::move(s)); }

// Runs the Qt event loop on the calling thread in slices of up to 10 ms until the condition holds
// or the time is up. Tests wait through it because queued messages and timers need a running loop.
template <class F>
bool pump_until(F&& done, std::chrono::milliseconds timeout = 5s) {
    const auto end = Clock::now() + timeout;
    while (!done() && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met during the very last slice still counts as success.
    return done();
}

// The condition never holds, so the whole time passes with events being handled. Used to show that
// something does not happen.
void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensure_app(); }
    // Hooks on app are set before this call, so they are in place when the program starts. The
    // program lives as long as the returned pointer; start() returns without entering a loop, and
    // the test pumps events itself or calls exec().
    std::unique_ptr<Program> open(Task first = {}) {
        ProgramSettings settings;
        settings.window.title = "test";
        settings.window.size = {320, 200};
        settings.window.renderer = WindowSettings::Renderer::Raster;
        auto program = std::make_unique<Program>(app, settings);
        program->start(std::move(first));
        return program;
    }
    // Declared in the fixture, so it outlives the program, which is a local of the test body.
    Probe app;
};

TEST_F(ProgramTest, AStreamsMessagesArriveInOrder) {
    auto program = open(Task::stream([](const Sink& sink) {
        for (int i = 0; i < 500; ++i) sink(msg("s" + std::to_string(i)));
    }));
    ASSERT_TRUE(pump_until([&] { return app.log.size() == 500; }));
    for (int i = 0; i < 500; ++i) EXPECT_EQ(app.log[std::size_t(i)].name, "s" + std::to_string(i));
}

TEST_F(ProgramTest, JobsRunOffTheGuiThreadAndAnswerWithOneMessageEach) {
    const auto gui = std::this_thread::get_id();
    // Atomic because worker threads write them while the test's thread goes on running.
    std::atomic<bool> task_off{false}, blocking_off{false};
    auto program = open(Task::batch(Task::perform([&] {
                                        task_off = std::this_thread::get_id() != gui;
                                        return msg("task");
                                    }),
                                    Task::perform_blocking([&] {
                                        blocking_off = std::this_thread::get_id() != gui;
                                        return msg("blocking");
                                    })));
    // Waits for both, as nothing fixes which of the two jobs answers first.
    ASSERT_TRUE(pump_until([&] { return app.count("task") == 1 && app.count("blocking") == 1; }));
    EXPECT_TRUE(task_off);
    EXPECT_TRUE(blocking_off);
    // Leaves time for a surplus answer to turn up before the total is checked.
    pump_for(50ms);
    EXPECT_EQ(app.log.size(), 2u);
}

TEST_F(ProgramTest, ADelayedMessageComesAfterItsDelayAndEmittedOnesAfterTheUpdate) {
    app.on = [](const std::string& m) {
        if (m == "a") return Task::batch(Task::done(msg("b")), Task::done(msg("c")));
        return Task{};
    };
    // Taken before the program exists, so the measured span can only be longer than the delay,
    // never shorter.
    const auto start = Clock::now();
    // The delayed message comes first in the batch but must arrive last: the delay decides, not
    // the position. Handling "a" emits "b" and "c", which gives a, b, c, late.
    auto program = open(Task::batch(Task::delay(150ms, msg("late")), Task::done(msg("a"))));
    ASSERT_TRUE(pump_until([&] { return app.count("late") == 1; }));
    EXPECT_EQ(app.names(), (std::vector<std::string>{"a", "b", "c", "late"}));
    EXPECT_GE(app.log.back().at - start, 150ms);
    EXPECT_EQ(app.deepest, 1);  // never handled inside another update
}

TEST_F(ProgramTest, MessagesSentFromSeveralThreadsAllArrive) {
    auto program = open();
    constexpr int THREADS = 8, EACH = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([sink = program->sink(), t] {
            // Message 17 of thread 3 is named "3:17", so the log can be taken apart again by
            // sender.
            for (int i = 0; i < EACH; ++i) sink(msg(std::to_string(t) + ":" + std::to_string(i)));
        });
    // The outcome is kept rather than asserted here: a failed ASSERT would leave the function with
    // joinable threads, and destroying those ends the process. They are joined first.
    const bool all = pump_until([&] { return app.log.size() == THREADS * EACH; });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(all) << app.log.size();
    // Holds the number expected next from each thread. Threads may interleave freely, so 0:0, 1:0,
    // 0:1 passes, but 0:1 before 0:0 fails.
    std::vector<int> next(THREADS, 0);
    for (const auto& e : app.log) {
        const int t = std::stoi(e.name.substr(0, e.name.find(':')));
        EXPECT_EQ(std::stoi(e.name.substr(e.name.find(':') + 1)), next[std::size_t(t)]++);
    }
}

TEST_F(ProgramTest, TimersAreKeptWhileTheirIdentityStaysAndStartAnewWhenTheyComeBack) {
    // Written by the update hook and read by the subscription hook, so a message switches the
    // timer on or off.
    bool on = true;
    app.on = [&](const std::string& m) {
        if (m == "off") on = false;
        if (m == "on") on = true;
        return Task{};
    };
    // Builds a fresh list on each call; only the name "tick" ties the new entry to the timer
    // already running.
    app.subscriptions = [&] {
        Subscriptions s;
        if (on)
            s.push_back(Subscription::every_instant("tick", 200ms, [](Clock::time_point due) { return Message(Tick{due}); }));
        return s;
    };
    // Ticks are logged with the time they fell due, so the beat is exact whatever the load.
    const auto start = Clock::now();
    auto program = open();
    ASSERT_TRUE(pump_until([&] { return app.count("tick") == 1; }));
    const auto first = app.log.back().at;
    EXPECT_GE(first - start, 200ms);

    // An update halfway through the period keeps the timer: the next tick stays on its beat.
    pump_for(100ms);
    // Sent about 100 ms into a 200 ms period, to give the program a reason to ask for its
    // subscriptions again.
    program->sink()(msg("unrelated"));
    ASSERT_TRUE(pump_until([&] { return app.count("tick") == 2; }));
    // Exact equality works because both values are due times. A timer restarted by the update
    // would fall due about 300 ms after the first tick instead of 200.
    EXPECT_EQ(app.log.back().at - first, 200ms);

    program->sink()(msg("off"));
    // Longer than two periods, so a timer still alive would have added ticks.
    pump_for(450ms);
    EXPECT_EQ(app.count("tick"), 2u);

    program->sink()(msg("on"));
    ASSERT_TRUE(pump_until([&] { return app.count("on") == 1; }));
    // The time "on" was logged, which is before the hook sets the flag and so before the timer can
    // start again. The next due time therefore lies at least one full period later.
    const auto back = app.log.back().at;
    ASSERT_TRUE(pump_until([&] { return app.count("tick") == 3; }));
    EXPECT_GE(app.log.back().at - back, 200ms);  // counting from its new start
}

TEST_F(ProgramTest, ExternalSourcesConnectOnceAndTheirSinkClosesWhenTheyStop) {
    bool on = true;
    int connects = 0, disconnects = 0;
    // A copy of the sink that stays in the test's hands after the source has been disconnected.
    Sink kept;
    app.on = [&](const std::string& m) {
        if (m == "off") on = false;
        if (m == "on") on = true;
        return Task{};
    };
    app.subscriptions = [&] {
        Subscriptions s;
        if (on)
            s.push_back(Subscription::external("tray", [&](Sink sink) {
                ++connects;
                kept = sink;
                // Sends during the connect call itself, so the sink has to accept messages before
                // that call returns.
                sink(msg("hello"));
                // The returned function is what the program calls to disconnect the source.
                return std::function<void()>([&] { ++disconnects; });
            }));
        return s;
    };
    auto program = open();
    ASSERT_TRUE(pump_until([&] { return app.count("hello") == 1; }));
    program->sink()(msg("unrelated"));
    ASSERT_TRUE(pump_until([&] { return app.count("unrelated") == 1; }));
    // Handling "unrelated" led to no second connect, since the identity "tray" was still listed.
    EXPECT_EQ(connects, 1);

    // Copied because the reconnect below overwrites kept with a new sink.
    Sink old = kept;
    program->sink()(msg("off"));
    ASSERT_TRUE(pump_until([&] { return app.count("off") == 1; }));
    EXPECT_EQ(disconnects, 1);
    old(msg("late"));  // from a source that stopped: dropped
    program->sink()(msg("on"));
    // A second "hello" can come only from a second connect. "late" was sent earlier, so it would
    // have had its chance to arrive by now.
    ASSERT_TRUE(pump_until([&] { return app.count("hello") == 2; }));
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(app.count("late"), 0u);
}

TEST_F(ProgramTest, TabAndShiftTabFromQtMoveTheFocusBetweenTwoInputs) {
    auto field = [](const char* id) {
        return Element(text_input("", "").id(id).on_input([](std::string v) { return Message(v); }));
    };
    app.make_view = [&] { return Element(column({field("auth-username"), field("auth-password")})); };
    app.subscriptions = [] {
        // Returning nullopt leaves the key without a message. Qt reports Shift+Tab as Key_Backtab,
        // so the test needs that key to arrive here as Tab with shift set.
        return Subscriptions{Subscription::key_presses("tab", [](const KeyEvent& k) -> std::optional<Message> {
            if (k.key != NamedKey::Tab || k.modifiers.ctrl || k.modifiers.alt || k.modifiers.logo) return std::nullopt;
            return msg(k.modifiers.shift ? "backtab" : "tab");
        })};
    };
    app.on = [](const std::string& m) {
        if (m == "tab") return Task::focus_next();
        if (m == "backtab") return Task::focus_previous();
        return Task{};
    };
    auto program = open();
    std::vector<std::string> focus;
    // Hands the event straight to the window, then pumps 20 ms so the message and its focus task
    // can run before the focus is noted. "-" stands for no focus.
    auto press = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        program->window().handle(event);
        pump_until([&] { return false; }, 20ms);
        focus.push_back(program->interface().focused().value_or("-"));
    };
    press(Qt::Key_Tab, Qt::NoModifier);
    press(Qt::Key_Tab, Qt::NoModifier);
    press(Qt::Key_Tab, Qt::NoModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ControlModifier);  // filtered out by the hook
    // Forward from nothing gives username, password, then wraps to username. Backward wraps to
    // password, then username, and Ctrl+Tab leaves it there.
    EXPECT_EQ(focus, (std::vector<std::string>{"auth-username", "auth-password", "auth-username", "auth-password",
                                                "auth-username", "auth-username"}));
}

TEST_F(ProgramTest, FocusByIdFindsAnInputThatOnlyTheNewViewHas) {
    bool shown = false;
    app.make_view = [&] {
        if (!shown) return Element(space());
        return Element(text_input("", "").id("late").on_input([](std::string v) { return Message(v); }));
    };
    app.on = [&](const std::string& m) {
        if (m != "show") return Task{};
        // Set before the focus task is returned. The input exists only in a view built after this
        // update, so a focus search in the old view would find nothing.
        shown = true;
        return Task::focus("late");
    };
    auto program = open(Task::done(msg("show")));
    ASSERT_TRUE(pump_until([&] { return program->interface().focused().has_value(); }));
    EXPECT_EQ(program->interface().focused(), "late");
}

TEST_F(ProgramTest, ACloseRequestReachesUpdateAndTheWindowStays) {
    app.subscriptions = [] { return Subscriptions{Subscription::close_requests("close", msg("close"))}; };
    auto program = open();
    QCloseEvent event;
    program->window().handle(event);
    ASSERT_TRUE(pump_until([&] { return app.count("close") == 1; }));
    // A QCloseEvent starts out accepted, so the window must have refused it explicitly.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(program->window().window().isVisible());
}

TEST_F(ProgramTest, AnExitDecidedBeforeTheLoopRunsEndsTheLoopAtOnce) {
    app.on = [](const std::string& m) { return m == "quit" ? Task::window(WindowCommand::Exit) : Task{}; };
    auto program = open(Task::done(msg("quit")));
    program->process_queue();  // as a window event does when it comes while the program starts
    // Makes sure the exit was decided before exec() is entered, which is the case under test.
    ASSERT_EQ(app.count("quit"), 1u);
    QTimer guard;  // ends a loop that would otherwise run for ever
    guard.setSingleShot(true);
    bool guard_fired = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guard_fired = true;
        QCoreApplication::exit(1);
    });
    guard.start(3000);
    // Qt's own exit() has no effect on a loop that has not started, so the program has to remember
    // the decision. The result 0 tells its exit from the guard's 1.
    EXPECT_EQ(program->exec(), 0);
    EXPECT_FALSE(guard_fired);
}

TEST_F(ProgramTest, APressOnAButtonReachesUpdateThroughQtsMouseEvents) {
    app.make_view = [] { return Element(button(text("go")).width(100).height(40).on_press(msg("go"))); };
    auto program = open();
    // The middle of a 100 × 40 button at the window's origin.
    const QPointF at(50, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The last button set is the state after the event: Left is still held in the press and no
    // longer in the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    program->window().handle(press);
    EXPECT_EQ(app.count("go"), 0u);
    program->window().handle(release);
    ASSERT_TRUE(pump_until([&] { return app.count("go") == 1; }));
}

TEST_F(ProgramTest, WindowCommandsClipboardAndWindowInfoRunAfterTheUpdate) {
    app.on = [](const std::string& m) {
        if (m == "hide") return Task::window(WindowCommand::Hide);
        if (m == "show") return Task::batch(Task::window(WindowCommand::Show), Task::write_clipboard("скопировано"));
        if (m == "info")
            return Task::window_info([](const WindowInfo& i) { return msg(i.visible ? "visible" : "hidden"); });
        return Task{};
    };
    auto program = open(Task::done(msg("hide")));
    // Waits until the window is really hidden, so the "info" question that follows has a settled
    // state to report.
    ASSERT_TRUE(pump_until([&] { return !program->window().window().isVisible(); }));
    program->sink()(msg("info"));
    ASSERT_TRUE(pump_until([&] { return app.count("hidden") == 1; }));
    program->sink()(msg("show"));
    ASSERT_TRUE(pump_until([&] { return program->window().window().isVisible(); }));
    // Read without further waiting, so the clipboard write must be done once the batch's Show is
    // seen. The Cyrillic text also checks that UTF-8 comes back unchanged.
    EXPECT_EQ(program->window().read_clipboard(), "скопировано");
    EXPECT_EQ(program->window().info().scale_factor, 1.0f);
}

}  // namespace
}  // namespace qm
