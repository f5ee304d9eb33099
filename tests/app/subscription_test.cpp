// Which sources run for which state (by the identities the loop compares), and what the filters and timers
// turn their events into.
#include <gtest/gtest.h>

#include <thread>

#include "app/harness.hpp"
#include "ui/message_queue.hpp"

namespace qm {
namespace {

using app::Launcher;
namespace msg = app::msg;
using Strings = std::vector<std::string>;

// Collects identities in the order subscription() lists them. The order is kept because the tests
// compare whole vectors.
Strings identities(const Launcher& s) {
    Strings ids;
    for (const auto& source : s.subscription()) ids.push_back(source.identity());
    return ids;
}

// Matches on the bare key, such as "tray", not on the full identity "external:tray", and the first
// match wins. The result refers into the container passed in, so that container must outlive every
// use of it.
const ui::Subscription& source(const ui::Subscriptions& sources, std::string_view key) {
    for (const auto& s : sources)
        if (s.key == key) return s;
    // A missing source throws, so the test fails with the key in its message instead of reading a
    // source that isn't there.
    throw std::runtime_error("no source " + std::string(key));
}

// Unwraps the toolkit message into a copy of the application message, so results can be compared
// by value. Empty input stays empty, meaning the filter produced nothing.
std::optional<app::Message> as_app(const std::optional<ui::Message>& m) {
    if (!m) return std::nullopt;
    const auto* inner = m->get<app::Message>();
    // A foreign payload also returns nullopt, so this check records a failure to keep it from
    // passing as "no message".
    EXPECT_NE(inner, nullptr) << "not an application message";
    return inner ? std::optional(*inner) : std::nullopt;
}

struct StateCase {
    std::string name;
    std::function<void(Launcher&)> set;
    // The exact expected list: a missing, extra or reordered source fails the case.
    Strings ids;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class SubscriptionSources : public ::testing::TestWithParam<StateCase> {};

TEST_P(SubscriptionSources, FollowTheState) {
    test::Harness h;
    (void)h.boot();
    // The change is applied after boot, so each case differs from the booted state only by what
    // its own setter does.
    GetParam().set(h.app());
    EXPECT_EQ(identities(h.app()), GetParam().ids);
}

// An identity joins the kind of source and its key. A timer also carries its period, so changing
// an interval changes the identity and the lists below.
const std::string kClose = "window:close", kRescale = "window:rescale", kTab = "keys:tab", kTray = "external:tray",
                  kMonitoring = "timer/15000ms:monitoring";

// Each row shows what one state adds or removes. Going offline, for example, swaps the monitoring
// timer for the one-second reconnect timer, while both window sources and the tray stay in every
// row.
INSTANTIATE_TEST_SUITE_P(
    States, SubscriptionSources,
    ::testing::Values(
        StateCase{"fresh_start", [](Launcher&) {}, {kMonitoring, kClose, kRescale, kTab, kTray}},
        StateCase{"a_toast_shown", [](Launcher& s) { s.add_toast("привет", app::ToastKind::Info); },
                  {"timer/250ms:toasts", kMonitoring, kClose, kRescale, kTab, kTray}},
        StateCase{"offline", [](Launcher& s) { s.offline = true; },
                  {"timer/1000ms:reconnect", kClose, kRescale, kTab, kTray}},
        StateCase{"welcome_overlay", [](Launcher& s) { s.welcome_overlay_visible = true; },
                  {"timer/1000ms:overlays", kMonitoring, kClose, kRescale, kTab, kTray}},
        StateCase{"updated_notice", [](Launcher& s) { s.updated_overlay_visible = true; },
                  {"timer/1000ms:overlays", kMonitoring, kClose, kRescale, kTab, kTray}},
        StateCase{"game_running_on_the_dashboard",
                  [](Launcher& s) {
                      // The rows that set current_tab to Dashboard or Settings expect no
                      // "keys:tab" source.
                      s.current_tab = app::Tab::Dashboard;
                      s.running_game = app::RunningGame{"Alpha", {}, 0, 42};
                  },
                  {kMonitoring, "timer/1000ms:game", kClose, kRescale, kTray}},
        StateCase{"console_open",
                  [](Launcher& s) {
                      s.current_tab = app::Tab::Settings;
                      s.debug_console_open = true;
                  },
                  {kMonitoring, kClose, kRescale, "keys:escape/console", "timer/100ms:debug-log", kTray}},
        StateCase{"crash_report_shown",
                  [](Launcher& s) {
                      s.current_tab = app::Tab::Settings;
                      s.crash_report = app::CrashReportInfo{"Alpha", {"boom"}, 1};
                  },
                  {kMonitoring, kClose, kRescale, "keys:escape/crash-report", kTray}},
        StateCase{"console_over_a_crash_report",
                  [](Launcher& s) {
                      s.current_tab = app::Tab::Settings;
                      s.crash_report = app::CrashReportInfo{"Alpha", {"boom"}, 1};
                      // With both set, only the console's Escape source is listed, so one press
                      // can't close the console and the crash report together.
                      s.debug_console_open = true;
                  },
                  {kMonitoring, kClose, kRescale, "keys:escape/console", "timer/100ms:debug-log", kTray}}),
    [](const auto& info) { return info.param.name; });

TEST(Subscription, TheTrayStreamKeepsOneIdentityWhateverTheState) {
    test::Harness h;
    (void)h.boot();
    // The identity is copied into a string before the state changes, and the looked-up source
    // isn't used beyond this expression.
    const std::string before = source(h.app().subscription(), "tray").identity();
    h.app().offline = true;
    // A new channel is swapped in because an identity derived from the channel would differ
    // afterwards.
    h.app().tray_sender = tray::make_tray_channel();
    EXPECT_EQ(source(h.app().subscription(), "tray").identity(), before);
}

struct KeyCase {
    std::string name;
    ui::KeyEvent key;
    bool console_open;
    // What each filter should return for the same key press; nullopt means the press is ignored.
    std::optional<app::Message> tab_filter;
    std::optional<app::Message> escape_filter;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyFilters : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFilters, TurnPressesIntoMessages) {
    const auto& c = GetParam();
    test::Harness h;
    (void)h.boot();
    // One of the two must be set, or the Escape lookup below would throw.
    if (c.console_open) h.app().debug_console_open = true;
    else h.app().crash_report = app::CrashReportInfo{"Alpha", {}, 1};
    const auto sources = h.app().subscription();
    // The argument names the source to ask, while the key event always comes from the case. Each
    // event thus goes through both filters, which also shows that the Tab filter ignores Escape
    // and the reverse.
    auto press = [&](std::string_view key) {
        const auto& keys = std::get<ui::Subscription::Keys>(source(sources, key).source);
        EXPECT_FALSE(keys.filter(c.key, false)) << "a release produces nothing";
        return as_app(keys.filter(c.key, true));
    };
    EXPECT_EQ(press("tab"), c.tab_filter);
    EXPECT_EQ(press(c.console_open ? "escape/console" : "escape/crash-report"), c.escape_filter);
}

ui::KeyEvent key(ui::NamedKey k, ui::Modifiers m = {}) { return ui::KeyEvent{k, 0, "", m}; }

// Shift with Tab only sets the flag in the message, but ctrl, alt or logo suppresses it, even with
// shift held. Escape still closes its panel with shift, ctrl and alt down.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, KeyFilters,
    ::testing::Values(
        KeyCase{"tab", key(ui::NamedKey::Tab), true, msg::TabKeyPressed{false}, std::nullopt},
        KeyCase{"shift_tab", key(ui::NamedKey::Tab, {.shift = true}), true, msg::TabKeyPressed{true}, std::nullopt},
        KeyCase{"ctrl_tab", key(ui::NamedKey::Tab, {.ctrl = true}), true, std::nullopt, std::nullopt},
        KeyCase{"alt_tab", key(ui::NamedKey::Tab, {.alt = true}), true, std::nullopt, std::nullopt},
        KeyCase{"logo_shift_tab", key(ui::NamedKey::Tab, {.shift = true, .logo = true}), true, std::nullopt,
                std::nullopt},
        KeyCase{"escape_closes_the_console", key(ui::NamedKey::Escape), true, std::nullopt, msg::CloseDebugConsole{}},
        KeyCase{"escape_with_modifiers_closes_the_console",
                key(ui::NamedKey::Escape, {.shift = true, .ctrl = true, .alt = true}), true, std::nullopt,
                msg::CloseDebugConsole{}},
        KeyCase{"escape_closes_the_crash_report", key(ui::NamedKey::Escape, {.ctrl = true}), false, std::nullopt,
                msg::CloseCrashReport{}},
        KeyCase{"enter", key(ui::NamedKey::Enter), true, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(Subscription, WindowEventsGiveTheCloseRequestAndTheRescaleOnly) {
    test::Harness h;
    (void)h.boot();
    const auto sources = h.app().subscription();
    auto filter = [&](std::string_view key, ui::WindowEvent::Kind kind) {
        const auto& events = std::get<ui::Subscription::WindowEvents>(source(sources, key).source);
        // Every event carries the scale 1.5, whatever its kind, so an empty result shows that the
        // filter chose by kind and not by a missing value.
        return as_app(events.filter(ui::WindowEvent{kind, 1.5f, {}}));
    };
    using Kind = ui::WindowEvent::Kind;
    EXPECT_EQ(filter("close", Kind::CloseRequested), app::Message(msg::CloseWindow{}));
    EXPECT_EQ(filter("rescale", Kind::Rescaled), app::Message(msg::WindowScaleFactorChanged{1.5f}));
    for (auto kind : {Kind::Moved, Kind::Focused, Kind::Unfocused}) {
        EXPECT_FALSE(filter("rescale", kind));
        EXPECT_FALSE(filter("close", kind));
    }
    EXPECT_FALSE(filter("close", Kind::Rescaled));
}

TEST(Subscription, TheTimersSendTheirTicksAndTheGameTimerItsInstant) {
    test::Harness h;
    (void)h.boot();
    auto& s = h.app();
    // The toast, the running game and the open console each bring in a timer looked up below;
    // monitoring is already there after boot.
    s.add_toast("x", app::ToastKind::Info);
    s.running_game = app::RunningGame{"Alpha", {}, 0, 42};
    s.debug_console_open = true;
    const auto sources = s.subscription();
    // A fixed instant, 90 seconds past the clock's epoch, lets the game tick be compared exactly
    // without reading the clock.
    const auto at = app::Instant{} + std::chrono::seconds(90);
    auto tick = [&](std::string_view key) {
        return as_app(std::get<ui::Subscription::Timer>(source(sources, key).source).tick(at));
    };
    EXPECT_EQ(tick("toasts"), app::Message(msg::ToastTimerTick{}));
    EXPECT_EQ(tick("monitoring"), app::Message(msg::MonitoringTimerTick{}));
    EXPECT_EQ(tick("debug-log"), app::Message(msg::DebugLogTimerTick{}));
    EXPECT_EQ(tick("game"), app::Message(msg::GameTimerTick{at}));
}

TEST(Subscription, TrayEventsSentAfterTheStreamStartsArriveAsMessages) {
    test::Harness h;
    (void)h.boot();
    // The queue is shared between the sink and the test, so messages can still be read after the
    // stream is stopped.
    auto queue = std::make_shared<ui::MessageQueue>();
    const auto sources = h.app().subscription();
    const auto& external = std::get<ui::Subscription::External>(source(sources, "tray").source);
    auto stop = external.connect(ui::Sink(queue));
    tray::TraySender icon = h.app().tray_sender;
    icon.send(tray::TrayEvent::Exit);
    // Delivery may lag behind send, so this polls up to 400 times at 5 ms, about two seconds, and
    // leaves as soon as something arrives. On a timeout it falls through to the assertion below.
    for (int i = 0; i < 400 && queue->size() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop();
    auto messages = queue->drain();
    // This must be a fatal assertion, since calling front() on an empty container is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(as_app(messages.front()), app::Message(msg::TrayEvent{tray::TrayEvent::Exit}));
}

}  // namespace
}  // namespace qm
