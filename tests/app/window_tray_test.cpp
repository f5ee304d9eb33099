// The window and tray arms over the window id, the icon, a running game and debug mode; the icon's start; the
// six web links.
#include <gtest/gtest.h>

#include "app/harness.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using ui::WindowCommand;
namespace msg = app::msg;
namespace fx = app::fx;
using Commands = std::vector<WindowCommand>;
using tray::TrayEvent;

// kStopToast spells this number out in its text, so the two have to change together.
constexpr std::uint32_t kPid = 4242;
const std::string kStopToast = "Игровой процесс PID 4242 принудительно остановлен";

// One row of the table. `window`, `icon`, `game` and `debug` set the state before the message is
// sent; the fields from `commands` on are what must hold afterwards. A field left out of a row is
// still checked with its default: a row without `.toast` demands that there be no toast, and one
// without `.commands` that the task hold no window step.
struct ArmCase {
    std::string name;
    app::Message message;
    bool window = false;
    bool icon = false;
    bool game = false;
    bool debug = false;
    Commands commands;          // the window steps of the task
    bool focus_later = false;   // FocusWindow 120 ms later
    bool hidden = false;        // `window_hidden` afterwards (it starts true when the case shows the window)
    // Counted as if the task's effects had already run: 0 in a row with an icon means that the
    // task must carry HideTrayIcon, not that the icon is gone when the arm returns.
    int icons = 0;              // icons alive afterwards
    // Seen as one StopGame effect for kPid in the task.
    bool game_stopped = false;  // the game's process was stopped
    // Independent of `game_stopped`. Closing in debug mode stops the process but leaves
    // `running_game` in place, with no toast and no `stop_requested`; the tray's stop and exit
    // clear it and set both.
    bool game_kept = false;     // `running_game` is still there
    bool stop_requested = false;
    bool toast = false;  // the stop's warning toast
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures;
// without it the struct would be dumped as raw bytes.
void PrintTo(const ArmCase& c, std::ostream* os) { *os << c.name; }

class WindowAndTrayArms : public ::testing::TestWithParam<ArmCase> {};

// Sends one message to a prepared app and takes the returned task apart without running it, so the
// arm's own changes to the state are told apart from the work it only asks for.
TEST_P(WindowAndTrayArms, ActOnTheWindowTheIconAndTheGame) {
    const auto& c = GetParam();
    test::Harness h;
    auto& s = h.app();
    // Any id will do. Without one the app stands as it does before the window has reported its id.
    if (c.window) s.window_id = 7;
    s.config.debug_mode = c.debug;
    if (c.game) s.running_game = app::RunningGame{"Alpha", h.clock.now(), 3, kPid};
    if (c.icon) h.show_tray_icon();
    // Open starts from a hidden window and every other message from a visible one, so the expected
    // `window_hidden` can't be met by an untouched flag where the arm has to change it. The
    // alternative is tested first because std::get throws on the wrong one.
    const bool shows = std::holds_alternative<msg::TrayEvent>(c.message) &&
                       std::get<msg::TrayEvent>(c.message).event == TrayEvent::Open;
    s.window_hidden = shows;

    auto task = h.send(c.message);

    Commands commands;
    std::vector<app::Task::Delay> delays;
    std::vector<std::uint32_t> stopped;
    bool icon_hidden = false;
    // Each step must be one of the four kinds sorted here; anything else fails the case, so an arm
    // can't gain an effect unnoticed.
    for (const auto& step : task.steps()) {
        const auto* e = std::get_if<fx::Effect>(&step);
        if (const auto* w = std::get_if<app::Task::Window>(&step)) commands.push_back(w->command);
        else if (e && std::holds_alternative<fx::StopGame>(*e)) stopped.push_back(std::get<fx::StopGame>(*e).pid);
        else if (e && std::holds_alternative<fx::HideTrayIcon>(*e)) icon_hidden = true;
        else if (const auto* d = std::get_if<app::Task::Delay>(&step)) delays.push_back(*d);
        else ADD_FAILURE() << "unexpected step in " << task;
    }
    EXPECT_EQ(commands, c.commands);
    if (c.focus_later) {
        // Comparing whole vectors checks the count, the 120 ms and the delayed message at once.
        EXPECT_EQ(delays, (std::vector<app::Task::Delay>{{120ms, msg::FocusWindow{}}}));
    } else {
        EXPECT_TRUE(delays.empty());
    }
    EXPECT_EQ(s.window_hidden, c.hidden);
    EXPECT_EQ(s.tray, c.icons == 1);
    // For close_without_game_drops_the_icon, `icon` is true and `icons` is 0: HideTrayIcon must be
    // in the task and `s.tray` already false, while the next check still finds one live icon
    // because the effect has not run.
    EXPECT_EQ(icon_hidden, c.icon && c.icons == 0);
    EXPECT_EQ(h.tray.live_icons(), c.icon ? 1 : 0) << "the arm removes no icon itself";
    // Equality also catches a second stop of the same process, or a stop with another pid.
    EXPECT_EQ(stopped, c.game_stopped ? std::vector<std::uint32_t>{kPid} : std::vector<std::uint32_t>{});
    EXPECT_TRUE(h.game.stopped.empty()) << "the arm stops nothing itself";
    EXPECT_EQ(s.running_game.has_value(), c.game_kept);
    EXPECT_EQ(s.stop_requested, c.stop_requested);
    if (c.toast) {
        // An ASSERT, since the lines below index the first toast and must not run on an empty
        // list.
        ASSERT_EQ(s.toasts.size(), 1u);
        EXPECT_EQ(s.toasts[0].text, kStopToast);
        EXPECT_EQ(s.toasts[0].kind, app::ToastKind::Warning);
    } else {
        EXPECT_TRUE(s.toasts.empty());
    }
}

// Wraps the tray's enum value in the message of the same name, which keeps the rows below short.
app::Message tray_event(TrayEvent e) { return msg::TrayEvent{e}; }

// Rows come in pairs that differ in one condition. Without a window id an arm still updates
// `window_hidden` but gives no Hide, Show, Minimize, Drag or Focus; Exit is the exception and is
// given even then, as in close_with_nothing_ends. The last argument turns the row names into test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arms, WindowAndTrayArms,
    ::testing::Values(
        // Closing: hidden to the icon while a game runs with it, else the end of the launcher.
        ArmCase{.name = "close_with_game_and_icon_hides", .message = msg::CloseWindow{}, .window = true, .icon = true,
                .game = true, .commands = {WindowCommand::Hide}, .hidden = true, .icons = 1, .game_kept = true},
        ArmCase{.name = "close_with_game_and_icon_before_the_window_id", .message = msg::CloseWindow{}, .icon = true,
                .game = true, .hidden = true, .icons = 1, .game_kept = true},
        ArmCase{.name = "close_with_game_in_debug_mode_stops_it_and_ends", .message = msg::CloseWindow{},
                .window = true, .game = true, .debug = true, .commands = {WindowCommand::Exit}, .game_stopped = true,
                .game_kept = true},
        ArmCase{.name = "close_without_game_drops_the_icon_and_ends", .message = msg::CloseWindow{}, .window = true,
                .icon = true, .commands = {WindowCommand::Exit}},
        ArmCase{.name = "close_with_nothing_ends", .message = msg::CloseWindow{}, .commands = {WindowCommand::Exit}},
        // Minimising: to the icon when there is one.
        ArmCase{.name = "minimize_with_icon_hides", .message = msg::MinimizeWindow{}, .window = true, .icon = true,
                .commands = {WindowCommand::Hide}, .hidden = true, .icons = 1},
        ArmCase{.name = "minimize_with_icon_before_the_window_id", .message = msg::MinimizeWindow{}, .icon = true,
                .hidden = true, .icons = 1},
        ArmCase{.name = "minimize_without_icon_minimizes", .message = msg::MinimizeWindow{}, .window = true,
                .game = true, .debug = true, .commands = {WindowCommand::Minimize}, .game_kept = true},
        ArmCase{.name = "minimize_without_window_id", .message = msg::MinimizeWindow{}},
        // The tray's choices.
        ArmCase{.name = "open_shows_and_focuses_later", .message = tray_event(TrayEvent::Open), .window = true,
                .icon = true, .commands = {WindowCommand::Show}, .focus_later = true, .icons = 1},
        ArmCase{.name = "open_before_the_window_id", .message = tray_event(TrayEvent::Open)},
        ArmCase{.name = "minimize_to_tray_hides", .message = tray_event(TrayEvent::MinimizeToTray), .window = true,
                .icon = true, .game = true, .commands = {WindowCommand::Hide}, .hidden = true, .icons = 1,
                .game_kept = true},
        ArmCase{.name = "minimize_to_tray_without_icon_does_nothing", .message = tray_event(TrayEvent::MinimizeToTray),
                .window = true, .game = true, .debug = true, .game_kept = true},
        ArmCase{.name = "stop_game", .message = tray_event(TrayEvent::StopGame), .window = true, .icon = true,
                .game = true, .icons = 1, .game_stopped = true, .stop_requested = true, .toast = true},
        ArmCase{.name = "stop_without_game", .message = tray_event(TrayEvent::StopGame), .window = true,
                .icon = true, .icons = 1},
        ArmCase{.name = "exit_stops_the_game_and_drops_the_icon", .message = tray_event(TrayEvent::Exit),
                .window = true, .icon = true, .game = true, .commands = {WindowCommand::Exit}, .game_stopped = true,
                .stop_requested = true, .toast = true},
        ArmCase{.name = "exit_without_game", .message = tray_event(TrayEvent::Exit), .commands = {WindowCommand::Exit}},
        // A termination signal ends the launcher as the tray's exit does, even where a close request only hides.
        ArmCase{.name = "termination_with_game_and_icon", .message = msg::TerminationRequested{}, .window = true,
                .icon = true, .game = true, .commands = {WindowCommand::Exit}, .game_stopped = true,
                .stop_requested = true, .toast = true},
        // The window's own actions wait for its id.
        ArmCase{.name = "drag", .message = msg::DragWindow{}, .window = true, .commands = {WindowCommand::Drag}},
        ArmCase{.name = "drag_before_the_window_id", .message = msg::DragWindow{}},
        ArmCase{.name = "focus", .message = msg::FocusWindow{}, .window = true, .commands = {WindowCommand::Focus}},
        ArmCase{.name = "focus_before_the_window_id", .message = msg::FocusWindow{}},
        ArmCase{.name = "noop", .message = msg::Noop{}, .window = true, .icon = true, .game = true, .icons = 1,
                .game_kept = true}),
    [](const auto& info) { return info.param.name; });

TEST(WindowArms, TheWindowIdAsksForItsScaleFactorWhichRebuildsTheLogos) {
    test::Harness h;
    // The id is stored at once, but the scale factor comes back later as the answer to an effect,
    // so the steps are followed one by one.
    auto task = h.send(msg::WindowIdReceived{9});
    EXPECT_EQ(h.app().window_id, 9u);
    EXPECT_EQ(h.only<fx::QueryScaleFactor>(task), fx::QueryScaleFactor{9});
    EXPECT_EQ(h.only<fx::LoadLogos>(h.answer(fx::QueryScaleFactor{9}, 2.0f)), fx::LoadLogos{2.0f});
    // Unlike the answer above, whose task is only looked at, this one is run to its end, so the
    // logos are really loaded at factor 2.
    EXPECT_TRUE(h.send_settled(msg::WindowScaleFactorChanged{2.0f}).is_none());
    EXPECT_EQ(h.app().logos.scale_factor, 2.0f);
    EXPECT_EQ(h.pictures.logo_factors.back(), 2.0f);
}

// A wake-up (or the tray's open) that comes while the window is still coming up shows and focuses it once its id
// is known; a hide in between wins.
TEST(WindowArms, AShowAskedBeforeTheWindowIdIsDoneOnceItIsKnown) {
    // Both runs differ only in the minimise between the early open and the id, so the outcome
    // depends on the last wish before the id came.
    for (const bool hidden_meanwhile : {false, true}) {
        SCOPED_TRACE(hidden_meanwhile ? "hidden meanwhile" : "shown");
        test::Harness h;
        // With no id there is no window to command, so the task is empty and the wish has to be
        // remembered in the state.
        EXPECT_TRUE(h.send(msg::TrayEvent{TrayEvent::Open}).is_none());
        if (hidden_meanwhile) {
            h.show_tray_icon();  // minimising goes to the icon
            // Also gives no step, yet it marks the window hidden, which cancels the remembered
            // show.
            EXPECT_TRUE(h.send(msg::MinimizeWindow{}).is_none());
        }
        auto task = h.send(msg::WindowIdReceived{9});
        Commands commands;
        std::vector<app::Task::Delay> delays;
        for (const auto& step : task.steps()) {
            if (const auto* w = std::get_if<app::Task::Window>(&step)) commands.push_back(w->command);
            else if (const auto* d = std::get_if<app::Task::Delay>(&step)) delays.push_back(*d);
        }
        // The scale factor is asked for in both runs; only the show and its delayed focus depend
        // on the wish.
        EXPECT_EQ(h.only<fx::QueryScaleFactor>(task), fx::QueryScaleFactor{9});
        EXPECT_EQ(commands, hidden_meanwhile ? Commands{} : Commands{WindowCommand::Show});
        const std::vector<app::Task::Delay> focus_later{{120ms, msg::FocusWindow{}}};
        EXPECT_EQ(delays, hidden_meanwhile ? std::vector<app::Task::Delay>{} : focus_later);
    }
}

TEST(WindowArms, NoWindowIdLeavesItAbsentAndTheWindowAlone) {
    test::Harness h;
    // An absent id also asks for no scale factor, as there is no window to ask about.
    EXPECT_TRUE(h.send(msg::WindowIdReceived{std::nullopt}).is_none());
    EXPECT_FALSE(h.app().window_id);
    EXPECT_TRUE(h.send(msg::DragWindow{}).is_none());
}

TEST(WindowArms, AShownWindowIsFocused120msLater) {
    test::Harness h;
    h.app().window_id = 7;
    h.app().window_hidden = true;
    const auto start = h.clock.now();
    // Runs the delayed step as well, so FocusWindow goes through its own arm and yields the second
    // command.
    h.run_until_idle(h.send(msg::TrayEvent{TrayEvent::Open}));
    EXPECT_EQ(h.window_commands, (Commands{WindowCommand::Show, WindowCommand::Focus}));
    // Exact equality works because the time is read from the harness's clock, which the run moves
    // on by the delay.
    EXPECT_EQ(h.clock.now() - start, 120ms);
    EXPECT_FALSE(h.app().window_hidden);
}

TEST(TrayIcon, StartsOnceWhileItExists) {
    test::Harness h;
    // A shown icon is kept only while a game runs; without one, the answer to the second show
    // below would lead to HideTrayIcon instead of an empty task.
    h.app().running_game = app::RunningGame{"Alpha", h.clock.now(), 0, kPid};
    h.show_tray_icon();
    EXPECT_TRUE(h.app().show_tray().is_none()) << "a shown icon is not asked for again";
    // Two shows in flight at once (the second asked before the first's answer) still make one icon.
    EXPECT_EQ(h.settle(app::Task::effect(fx::ShowTrayIcon{h.app().tray_sender})), app::Task::none());
    // The second effect did run, so a single start means that the existing icon was reused.
    EXPECT_EQ(h.tray.starts, 1);
    EXPECT_EQ(h.tray.live_icons(), 1);
    // Here the task is settled, so HideTrayIcon is carried out and the live count drops, unlike in
    // the table test where it stays at 1.
    h.settle(h.send(msg::TrayEvent{TrayEvent::Exit}));
    EXPECT_EQ(h.tray.live_icons(), 0);
}

// An icon that comes after its game has ended is taken away again; the window stays where it is.
TEST(TrayIcon, AnIconShownAfterItsGameEndedIsHidden) {
    test::Harness h;
    h.app().window_id = 7;
    // The harness has no running game here, so even a successful start is answered with a removal,
    // and `tray` never becomes true.
    EXPECT_EQ(h.send(msg::TrayIconShown{ok()}), app::Task::effect(fx::HideTrayIcon{}));
    EXPECT_FALSE(h.app().tray);
    EXPECT_FALSE(h.app().window_hidden);
}

TEST(TrayIcon, AFailedStartWarnsInTheLogAndInAToast) {
    test::Harness h;
    // Set before the icon is asked for, so that the start itself fails with this text.
    h.tray.failure = "не удалось добавить значок в трей";
    test::LogCapture logs;
    h.show_tray_icon();
    EXPECT_FALSE(h.app().tray);
    // The log line carries the tray's own reason after the colon; the toast leaves it out and says
    // what happens to the window instead.
    EXPECT_TRUE(logs.contains("WARN Не удалось создать значок в трее: не удалось добавить значок в трей")) << logs.text();
    ASSERT_EQ(h.app().toasts.size(), 1u);
    EXPECT_EQ(h.app().toasts[0].text, "Не удалось создать значок в трее — лаунчер свернётся в панель задач");
    EXPECT_EQ(h.app().toasts[0].kind, app::ToastKind::Warning);
}

struct LinkCase {
    std::string name;
    app::Message message;
    std::string url;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, OpenTheirAddressInTheBrowser) {
    test::Harness h;
    // Comparing with a whole task means the link opens exactly this address and asks for nothing
    // else.
    EXPECT_EQ(h.send(GetParam().message), app::Task::effect(fx::OpenUrl{GetParam().url}));
    EXPECT_TRUE(h.shell.opened_urls.empty()) << "the arm opens nothing itself";
}

// These rows are filled by position, so the order of LinkCase's fields matters: `name` and `url`
// are both strings and would swap without a compile error if the fields were reordered.
INSTANTIATE_TEST_SUITE_P(
    Arms, Links,
    ::testing::Values(LinkCase{"register", msg::OpenRegisterPage{}, "https://quillmarsh.net/auth/register"},
                      LinkCase{"forgot_password", msg::OpenForgotPasswordPage{},
                               "https://quillmarsh.net/auth/forgot-password"},
                      LinkCase{"profile", msg::OpenProfilePage{}, "https://quillmarsh.net/profile"},
                      LinkCase{"vk", msg::OpenVkPage{}, "https://vk.com/quillmarsh"},
                      LinkCase{"discord", msg::OpenDiscordPage{}, "https://discord.gg/quillmarsh"},
                      LinkCase{"telegram", msg::OpenTelegramPage{}, "https://t.me/quillmarsh"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm
