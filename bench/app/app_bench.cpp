// The application core on fakes (no disk, no display): `update` for each message kind it handles, the
// subscription set, appending to the debug console and rebuilding its content. Goals: each update under 20 µs,
// `subscription()` under 10 µs, 10,000 appended lines under 10 ms, a rebuild after 100 new lines on a full
// buffer of 2,000 lines of 120 characters under 1 ms, one from scratch under 3 ms, opening the console on a
// dirty full buffer under 3 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>

#include "support/fake_ports.hpp"
#include "app/core/launcher.hpp"

namespace qm::app {
namespace {

// The shell and the game of the benchmark keep nothing, so that millions of iterations stay in memory.
class QuietShell final : public ports::Shell {
public:
    // Answers success without opening anything, so an update that opens a page or a folder meets a
    // result at once and no error path is timed.
    Result<Unit, std::string> open_url(std::string_view) override { return ok(); }
    Result<Unit, std::string> open_folder(const std::filesystem::path&) override { return ok(); }
    void create_folders(const std::filesystem::path&) override {}
    // Says yes for every path, so made-up folders such as /games/new count as present though
    // nothing exists on the disk.
    bool folder_exists(const std::filesystem::path&) override { return true; }
};
class QuietGame final : public ports::Game {
public:
    // Does nothing with the number it gets: the RunningGame values of the cases are made up and
    // have no process behind them.
    void stop(std::uint32_t) override {}
};
// The settings, session and avatar writes of the sign-in likewise keep nothing (and touch no disk).
class QuietSettings final : public ports::Settings {
public:
    // load() and defaults() give the same configuration, so boot starts from the same settings in
    // every benchmark that uses this class.
    Result<config::LauncherConfig, config::ConfigError> load() override { return fake::Settings::defaults_for_tests(); }
    config::LauncherConfig defaults() const override { return fake::Settings::defaults_for_tests(); }
    Result<Unit, config::ConfigError> save(const config::LauncherConfig&) override { return ok(); }
};
class QuietSessions final : public ports::Sessions {
public:
    // Succeeds with an empty optional: there is no stored session to restore, so cases that need a
    // signed-in player write the profile and tokens into the state themselves.
    Result<std::optional<session::StoredSession>, session::SessionError> load() override { return std::nullopt; }
    Result<Unit, session::SessionError> save(const api::AuthResponse&) override { return ok(); }
    Result<Unit, session::SessionError> clear() override { return ok(); }
};
class QuietPictures final : public ports::Pictures {
public:
    // Hands back the asked scale with empty handles, so a scale change is timed without the
    // drawing of the logos.
    LogoHandles logos(float scale_factor) override { return LogoHandles{scale_factor, {}, {}, {}}; }
    // The picture is never in the cache while cached_avatar_meta below does answer, so code that
    // asks for both sees metadata without a picture.
    std::optional<ui::ImageHandle> cached_avatar(std::string_view) override { return std::nullopt; }
    std::optional<assets::AvatarMeta> cached_avatar_meta(std::string_view) override {
        // The path is the same as the head_url of the sign-in answer below, and the second value
        // "v1" differs from the "v2" that the PlayerHeadCheckFinished/new_picture case brings.
        return assets::AvatarMeta{"/skins/Steve.png", "v1"};
    }
    void save_avatar(std::string_view, std::string_view, std::string_view, std::optional<std::string_view>) override {}
};

// A booted launcher together with the ports it was given. The ports are declared before `s`:
// members are constructed in order of declaration, so they exist when boot() runs, and they are
// destroyed in reverse order, so they outlast the launcher.
struct Core {
    fake::Ports fakes;
    QuietShell shell;
    QuietGame game;
    QuietSettings settings;
    QuietSessions sessions;
    QuietPictures pictures;
    Launcher s;

    Core() : s(boot()) {}
    // Runs from the constructor's initializer list while `s` does not exist yet, so it may touch
    // only the members declared above `s`. It takes the fakes' ports and swaps in the five quiet
    // ones: settings, sessions, shell, game and pictures. Only the launcher is kept from the pair
    // that Launcher::boot returns.
    Launcher boot() {
        auto p = fakes.ports();
        return Launcher::boot(ports::Ports{p.clock, settings, sessions, p.server_settings, p.tray, shell, game,
                                           p.system, p.recent_servers, pictures, p.presenter})
            .first;
    }
};

// Makes a log line with a colour code and its own number, so lines with different numbers differ.
// The length is counted in bytes, and in UTF-8 the § takes two: the text up to the padding is 48
// bytes long, so 72 times x follows.
std::string line_of_120(int i) {
    std::string line = fmt::format("[12:34:56] [Render thread/INFO]: §aline {:06} ", i);
    while (line.size() < 120) line += 'x';
    return line;
}

const std::vector<std::string>& lines() {
    // Built on the first call and kept for the life of the process, so later fills pay for the
    // appends but not for formatting the text again.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 10000; ++i) v.push_back(line_of_120(i));
        return v;
    }();
    return all;
}

// Appends `count` lines, beginning at number `from` and wrapping round after the last of the
// 10,000: from 9,950 with a count of 100 it takes 9,950 to 9,999 and then 0 to 49. It changes only
// debug_log; the shown content stays as it was until rebuild_debug_log_content() runs.
void fill(Launcher& s, std::size_t count, std::size_t from = 0) {
    for (std::size_t i = 0; i < count; ++i) s.debug_log.append(lines()[(from + i) % lines().size()]);
}

// One update of a message on a state made by `prepare` (run again before every update, outside the timing
// only when `untimed` is set: a few cheap assignments are timed with the update otherwise).
void update_of(benchmark::State& state, std::function<Message()> make, std::function<void(Launcher&)> prepare) {
    Core core;
    // The same id that the WindowIdReceived case sends.
    core.s.window_id = 7;
    // Gives the state some toasts to begin with, so the toast messages do not work on an empty
    // list.
    for (int i = 0; i < 5; ++i) core.s.add_toast(fmt::format("уведомление {}", i), ToastKind::Info);
    for (auto _ : state) {
        prepare(core.s);
        // Made anew in each iteration because the update below takes the message by move.
        Message m = make();
        auto task = core.s.update(std::move(m));
        // Keeps the compiler from dropping the returned task as unused. The task is only built and
        // destroyed; nothing here runs it, so its work is not part of the figure.
        benchmark::DoNotOptimize(task);
    }
}

void nothing(Launcher&) {}

// Turns one message value into a factory. The lambda keeps `m` and each call returns a copy, so
// the caller may move from the result and the next iteration still gets the full message.
template <class M>
std::function<Message()> message(M m) {
    return [m] { return Message(m); };
}

// Registers one benchmark for each row of the table. It only registers: nothing is measured until
// main calls RunSpecifiedBenchmarks.
void register_updates() {
    struct Case {
        const char* name;
        std::function<Message()> make;
        // A row that leaves this out runs on whatever state its previous iteration left behind.
        std::function<void(Launcher&)> prepare = nothing;
    };
    // Set before each update, as an update that ends the game may clear it.
    auto game = [](Launcher& s) { s.running_game = RunningGame{"Alpha", {}, 0, 42}; };
    auto with_icon = [](Launcher& s) { s.tray = true; };  // as the icon's answer leaves the state
    // The part of a name after the slash tells variants of one message apart; the variant comes
    // from the message's value, from the state that `prepare` sets, or from both.
    // GameDirectoryPicked, for example, has the same path in its move and refused rows: the first
    // clears `migrating`, the second has a game running.
    std::vector<Case> cases{
        {"Noop", message(msg::Noop{})},
        {"WindowIdReceived", message(msg::WindowIdReceived{7})},
        {"WindowScaleFactorChanged", message(msg::WindowScaleFactorChanged{1.5f})},
        {"DragWindow", message(msg::DragWindow{})},
        {"MinimizeWindow/icon", message(msg::MinimizeWindow{}), with_icon},
        {"MinimizeWindow/no_icon", message(msg::MinimizeWindow{})},
        {"CloseWindow/game_and_icon", message(msg::CloseWindow{}),
         [&](Launcher& s) {
             game(s);
             with_icon(s);
         }},
        {"CloseWindow/end", message(msg::CloseWindow{})},
        {"FocusWindow", message(msg::FocusWindow{})},
        {"TrayEvent/Open", message(msg::TrayEvent{tray::TrayEvent::Open})},
        {"TrayEvent/MinimizeToTray", message(msg::TrayEvent{tray::TrayEvent::MinimizeToTray}), with_icon},
        {"TrayEvent/StopGame", message(msg::TrayEvent{tray::TrayEvent::StopGame}), game},
        {"TrayEvent/Exit", message(msg::TrayEvent{tray::TrayEvent::Exit}), game},
        {"OpenRegisterPage", message(msg::OpenRegisterPage{})},
        {"OpenForgotPasswordPage", message(msg::OpenForgotPasswordPage{})},
        {"OpenVkPage", message(msg::OpenVkPage{})},
        {"OpenDiscordPage", message(msg::OpenDiscordPage{})},
        {"OpenTelegramPage", message(msg::OpenTelegramPage{})},
        {"OpenProfilePage", message(msg::OpenProfilePage{})},
        {"AddToast", message(msg::AddToast{" ёлка и прочие новости дня", ToastKind::Success})},
        {"DismissToast", message(msg::DismissToast{999})},
        {"ToastTimerTick", message(msg::ToastTimerTick{})},
        {"TerminationRequested", message(msg::TerminationRequested{}), game},
        // ---- settings, the game folder and its move ----
        {"GameDirectoryChanged", message(msg::GameDirectoryChanged{"/games/quillmarsh/новая папка"})},
        {"PickGameDirectory", message(msg::PickGameDirectory{})},
        {"GameDirectoryPicked/in_use", message(msg::GameDirectoryPicked{std::filesystem::path("/data/")})},
        {"GameDirectoryPicked/move", message(msg::GameDirectoryPicked{std::filesystem::path("/games/new")}),
         [](Launcher& s) { s.migrating = false; }},
        {"GameDirectoryPicked/refused", message(msg::GameDirectoryPicked{std::filesystem::path("/games/new")}), game},
        {"OpenClientsDirectory", message(msg::OpenClientsDirectory{})},
        {"OpenGameDirectory", message(msg::OpenGameDirectory{})},
        {"MigrationEvent/Progress",
         message(msg::MigrationEvent{migration::Progress{"clients/alpha/mods/a.jar", 10, 100, 1 << 20, 1 << 24, 0.1f}})},
        {"MigrationEvent/Finished", message(msg::MigrationEvent{migration::Finished{std::filesystem::path("/data")}}),
         [](Launcher& s) { s.migrating = true; }},
        {"MemoryChanged", message(msg::MemoryChanged{6144})},
        {"SaveSettings", message(msg::SaveSettings{})},
        {"ResetSettings", message(msg::ResetSettings{})},
        {"DebugModeToggled", message(msg::DebugModeToggled{true})},
        // ---- the debug console and the crash report ----
        {"OpenDebugConsole/clean", message(msg::OpenDebugConsole{})},
        {"CloseDebugConsole", message(msg::CloseDebugConsole{})},
        {"CopyDebugLog/100_lines", message(msg::CopyDebugLog{}),
         [](Launcher& s) {
             // Fills only an empty buffer, so after the first iteration this costs one test and
             // the figure is mostly the copying of the 100 lines.
             if (s.debug_log.lines.empty()) fill(s, 100);
         }},
        {"OpenLogsDirectory", message(msg::OpenLogsDirectory{})},
        {"ClearDebugLog", message(msg::ClearDebugLog{})},
        {"ToggleDebugLogAutoScroll", message(msg::ToggleDebugLogAutoScroll{})},
        {"ScrollDebugLogToBottom", message(msg::ScrollDebugLogToBottom{})},
        {"DebugLogAction/click", message(msg::DebugLogAction{EditorAction{EditorAction::Click{{3, 4}}}})},
        {"DebugLogAction/scroll", message(msg::DebugLogAction{EditorAction{EditorAction::Scroll{-3}}})},
        {"DebugLogAction/typing", message(msg::DebugLogAction{EditorAction{EditorAction::Edit{}}})},
        {"DebugLogTimerTick", message(msg::DebugLogTimerTick{}), [](Launcher& s) { s.debug_console_open = true; }},
        {"DebugLogScrolled",
         message(msg::DebugLogScrolled{ui::Viewport{{0, 0, 800, 400}, {800, 34800}, {0, 20000}, {0, 0.58f}}})},
        {"CloseCrashReport", message(msg::CloseCrashReport{})},
        {"CrashLogAction/select_all", message(msg::CrashLogAction{EditorAction{EditorAction::SelectAll{}}})},
        {"CopyCrashReport", message(msg::CopyCrashReport{}),
         [](Launcher& s) {
             // Made only when there is none, so the report of 50 lines is not built again in each
             // timed iteration.
             if (!s.crash_report) s.crash_report = CrashReportInfo{"Alpha", std::vector<std::string>(50, "line"), 1};
         }},
        {"ScrollCrashLogToBottom", message(msg::ScrollCrashLogToBottom{})},
    };
    for (auto& c : cases) {
        // Registered at run time because the cases come from a table, which the BENCHMARK macro
        // cannot read. The row Noop appears as Update/Noop, and that full name is what a benchmark
        // filter matches.
        benchmark::RegisterBenchmark((std::string("Update/") + c.name).c_str(),
                                     [make = c.make, prepare = c.prepare](benchmark::State& state) {
                                         update_of(state, make, prepare);
                                     });
    }
}

// The sign-in form, the answers of a sign-in, the sign-out, the head picture and the overlays.
void register_sign_in_updates() {
    struct Case {
        const char* name;
        std::function<Message()> make;
        std::function<void(Launcher&)> prepare = nothing;
    };
    // A complete answer with a head_url in the profile. signed_in below puts the same values into
    // the state, so the stale_restore case brings an answer for a player who is already signed in.
    const api::AuthResponse answer{"access-token-of-some-length", "refresh-token-of-some-length",
                                   "0123456789abcdef0123456789abcdef", "2030-01-01T00:00:00Z", "2030-02-01T00:00:00Z",
                                   {"6f1c1f7e-0000-4000-8000-000000000001", "Steve", "/skins/Steve.png", {}, {}}};
    // The same answer with only the head_url taken away, so the two success cases differ in
    // nothing but the head picture.
    api::AuthResponse headless = answer;
    headless.profile.head_url.reset();
    // One pixel needs exactly four bytes, one for each channel, and the vector has four; the
    // result is dereferenced without a test, so the size and the byte count must stay in step.
    const ui::ImageHandle head = *ui::ImageHandle::from_rgba(1, 1, std::vector<std::uint8_t>{1, 2, 3, 255});
    // A filled form with no sign-in under way. login_in_progress is cleared each time, since a
    // submit accepted in the previous iteration would otherwise still count as running. The name
    // has spaces around it but is not blank, unlike the one in the refused case.
    auto typed = [](Launcher& s) {
        s.login_in_progress = false;
        s.login_username = "  Steve ";
        s.login_password = "correct horse battery staple";
    };
    // The state that waits for an answer. Profile and avatar are removed each time because a
    // successful AuthFinished of the previous iteration may have set them, and the next answer
    // must again find nobody signed in.
    auto signing_in = [](Launcher& s) {
        s.login_in_progress = true;
        s.profile.reset();
        s.avatar.reset();
        s.login_password = "correct horse battery staple";
    };
    // Holds its own copy of `answer`, because the benchmarks run after this function has returned.
    // The profile and tokens are written again before each update, so Logout has a session to end
    // in every iteration and not only in the first.
    auto signed_in = [answer](Launcher& s) {
        s.profile = answer.profile;
        s.access_token = answer.access_token;
        s.refresh_token = answer.refresh_token;
        s.welcome_overlay_visible = true;
        s.welcome_overlay_countdown = 0;
    };
    // Both overlays are open, and the countdowns are set again before each update, so
    // OverlayTimerTick starts from 4 and 5 every time instead of from what the last tick left.
    auto overlays = [](Launcher& s) {
        s.welcome_overlay_visible = true;
        s.welcome_overlay_countdown = 4;
        s.updated_overlay_visible = true;
        s.updated_overlay_countdown = 5;
    };
    std::vector<Case> cases{
        {"TabKeyPressed", message(msg::TabKeyPressed{true})},
        {"LoginUsernameChanged", message(msg::LoginUsernameChanged{"Steve"})},
        {"LoginPasswordChanged", message(msg::LoginPasswordChanged{"correct horse battery staple"})},
        {"FocusLoginUsername", message(msg::FocusLoginUsername{})},
        {"FocusLoginPassword", message(msg::FocusLoginPassword{})},
        {"TogglePasswordVisibility", message(msg::TogglePasswordVisibility{})},
        {"ToggleRememberMe", message(msg::ToggleRememberMe{false})},
        {"SubmitLogin/accepted", message(msg::SubmitLogin{}), typed},
        {"SubmitLogin/refused", message(msg::SubmitLogin{}), [](Launcher& s) {
             // Clears a sign-in under way first, so that the blank name is what the submit is
             // refused for.
             s.login_in_progress = false;
             s.login_username = "   ";
         }},
        {"AuthFinished/success_with_head", message(msg::AuthFinished{answer}), signing_in},
        {"AuthFinished/success_without_head", message(msg::AuthFinished{headless}), signing_in},
        {"AuthFinished/connection", message(msg::AuthFinished{err(api::ApiError::connection())}), signing_in},
        {"AuthFinished/rejected", message(msg::AuthFinished{err(api::ApiError::from_rejected("Неверный пароль"))}),
         signing_in},
        {"AuthFinished/stale_restore", message(msg::AuthFinished{answer, msg::AuthOrigin::Restore}), signed_in},
        {"Logout", message(msg::Logout{}), signed_in},
        {"LogoutFinished/ok", message(msg::LogoutFinished{ok()})},
        {"PlayerHeadCheckFinished/new_picture",
         message(msg::PlayerHeadCheckFinished{"Steve", AvatarCheckResult{"/skins/Steve.png", "PNG", "v2", head}}),
         signed_in},
        {"PlayerHeadCheckFinished/unchanged",
         message(msg::PlayerHeadCheckFinished{"Steve", AvatarCheckResult{"/skins/Steve.png", {}, {}, {}}}), signed_in},
        {"CloseWelcomeOverlay", message(msg::CloseWelcomeOverlay{}), overlays},
        {"CloseUpdatedNotice", message(msg::CloseUpdatedNotice{}), overlays},
        {"OverlayTimerTick", message(msg::OverlayTimerTick{}), overlays},
    };
    for (auto& c : cases) {
        // `make` and `prepare` are captured by copy: the library keeps this callable and runs it
        // later, when the `cases` vector no longer exists.
        benchmark::RegisterBenchmark((std::string("Update/") + c.name).c_str(),
                                     [make = c.make, prepare = c.prepare](benchmark::State& state) {
                                         update_of(state, make, prepare);
                                     });
    }
}

// Times subscription() with a toast, a running game, an open console and the welcome overlay all
// present together. Nothing changes the state inside the loop, so it needs no preparation between
// iterations.
void BM_Subscription(benchmark::State& state) {
    Core core;
    core.s.add_toast("x", ToastKind::Info);
    core.s.running_game = RunningGame{"Alpha", {}, 0, 42};
    core.s.debug_console_open = true;
    core.s.welcome_overlay_visible = true;
    for (auto _ : state) benchmark::DoNotOptimize(core.s.subscription());
}
BENCHMARK(BM_Subscription);

void BM_Append10000Lines(benchmark::State& state) {
    Core core;
    // The buffer is full before the loop, so each timed append also has to drop the oldest line.
    // With the 2,000 lines given at the top of the file, 10,000 appends replace the whole buffer
    // five times.
    fill(core.s, kDebugLogCapacity);
    for (auto _ : state) {
        state.PauseTiming();
        core.s.rebuild_debug_log_content();  // a full, shown buffer: every line dropped goes to the pending trim
        state.ResumeTiming();
        // No rebuild follows within the timing, so the figure covers the appends alone.
        fill(core.s, 10000);
    }
}
BENCHMARK(BM_Append10000Lines)->Unit(benchmark::kMillisecond);

void BM_RebuildAfter100NewLines(benchmark::State& state) {
    Core core;
    fill(core.s, kDebugLogCapacity);
    // Brings the shown content up to date before the loop; without it the first timed rebuild
    // would have to take in the whole buffer and not just 100 lines.
    core.s.rebuild_debug_log_content();
    std::size_t next = kDebugLogCapacity;
    // The 100 appends are timed too: they cost a few microseconds, less than pausing the timer would.
    for (auto _ : state) {
        fill(core.s, 100, next);
        next += 100;
        core.s.rebuild_debug_log_content();
    }
}
BENCHMARK(BM_RebuildAfter100NewLines)->Unit(benchmark::kMicrosecond);

void BM_RebuildFromScratch(benchmark::State& state) {
    Core core;
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing belongs in the loop: the previous rebuild left shown content, and with it the
        // next rebuild would not be one from scratch. The refill is untimed as well, so only the
        // rebuild is measured.
        core.s.debug_log.clear();
        fill(core.s, kDebugLogCapacity);
        state.ResumeTiming();
        core.s.rebuild_debug_log_content();
    }
}
BENCHMARK(BM_RebuildFromScratch)->Unit(benchmark::kMicrosecond);

// ---- launch ----
// Goals: each launch message under 20 µs, `SyncProgress` under 5 µs, a launch's 10,000 progress values and
// 10,000 output lines under 50 ms, a crash exit with 500 lines of 200 characters under 2 ms.

// A signed-in player with two rows, no launch under way.
void ready_to_launch(Launcher& s) {
    s.profile = api::Profile{"uuid-1", "Steve"};
    s.access_token = "access";
    s.refresh_token = "refresh";
    s.servers.resize(2);
    s.servers[0].slug = "alpha";
    s.servers[0].name = "Alpha";
    s.servers[0].minecraft_version = "1.20.1";
    // Row 1 is a copy of row 0, slug included; it exists so that PlayServer{1} has a row to point
    // at.
    s.servers[1] = s.servers[0];
    s.max_memory_mb = 16384;
    // These three are put back last. If `launching` stayed set from the previous iteration, the
    // next Play would meet the state of the Play/refused case instead of starting a launch.
    s.launching = false;
    s.launch_attempt_open = false;
    s.running_game.reset();
}

// A launch under way: the pipeline of attempt 1 started.
void launching(Launcher& s) {
    ready_to_launch(s);
    s.launching = true;
    // Must equal the attempt number in pipeline_event and in the LaunchAuthRefreshed and
    // LaunchStreamEnded messages, which all carry 1; with another number they would speak of a
    // different attempt.
    s.launch_attempt = 1;
    s.launch_attempt_open = true;
    // A new flag for each update, so CancelLaunch does not meet one that the previous iteration
    // has already set.
    s.launch_cancel = runner::make_cancel_flag();
}

// Wraps an event as a message of attempt 1, the attempt that `launching` opens.
Message pipeline_event(runner::LaunchEvent event) { return msg::LaunchPipelineEvent{std::move(event), 1}; }

// As line_of_120, but an error line of 200 bytes: the text before the padding takes 52 of them, so
// 148 times y follows.
std::string line_of_200(int i) {
    std::string line = fmt::format("[12:34:56] [Render thread/ERROR]: §cat line {:06} ", i);
    while (line.size() < 200) line += 'y';
    return line;
}

void register_launch_updates() {
    using runner::LaunchEvent;
    struct Case {
        const char* name;
        std::function<Message()> make;
        std::function<void(Launcher&)> prepare = nothing;
    };
    api::AuthResponse answer{"access-2", "refresh-2", "client-2", "t1", "t2", {"uuid-1", "Steve", {}, {}, {}}};
    // The game is set after ready_to_launch, which resets running_game.
    auto game = [](Launcher& s) {
        ready_to_launch(s);
        s.running_game = RunningGame{"Alpha", {}, 0, 42};
    };
    std::vector<Case> cases{
        {"Play/refresh", message(msg::Play{}), ready_to_launch},
        {"Play/refused", message(msg::Play{}), launching},
        {"PlayServer", message(msg::PlayServer{1}), ready_to_launch},
        {"LaunchAuthRefreshed/success", message(msg::LaunchAuthRefreshed{answer, 1}), launching},
        {"LaunchAuthRefreshed/rejected",
         message(msg::LaunchAuthRefreshed{err(api::ApiError::rejected("Токен отозван")), 1}), launching},
        {"LaunchPipelineEvent/Status", message(pipeline_event({LaunchEvent::Status{"Синхронизация файлов сборки…", 0.6f}})),
         launching},
        {"LaunchPipelineEvent/SyncProgress/files",
         message(pipeline_event({LaunchEvent::SyncProgress{{"mods/some-mod-1.2.3.jar", 120, 480}}})), launching},
        {"LaunchPipelineEvent/SyncProgress/java",
         message(pipeline_event({LaunchEvent::SyncProgress{{"Java 17 (загрузка): lib/modules (загрузка)", 3, 90}}})),
         launching},
        {"LaunchPipelineEvent/GameOutput", message(pipeline_event({LaunchEvent::GameOutput{line_of_120(1)}})),
         launching},
        {"LaunchPipelineEvent/Started", message(pipeline_event({LaunchEvent::Started{"Alpha", "alpha", 42}})),
         launching},
        {"LaunchPipelineEvent/Exited/success",
         message(pipeline_event({LaunchEvent::Exited{runner::make_exit_info({"bye"}, 0)}})), game},
        {"LaunchPipelineEvent/Failed", message(pipeline_event({LaunchEvent::Failed{"Ошибка загрузки манифеста"}})),
         launching},
        {"CancelLaunch", message(msg::CancelLaunch{}), launching},
        {"StopGame", message(msg::StopGame{}), game},
        {"GameTimerTick", message(msg::GameTimerTick{Instant{} + std::chrono::seconds(90)}), game},
        {"RecentServersSaved/error", message(msg::RecentServersSaved{err(std::string("диск полон"))})},
        {"LaunchStreamEnded", message(msg::LaunchStreamEnded{1}), launching},
    };
    for (auto& c : cases) {
        benchmark::RegisterBenchmark((std::string("Update/") + c.name).c_str(),
                                     [make = c.make, prepare = c.prepare](benchmark::State& state) {
                                         update_of(state, make, prepare);
                                     });
    }
}

// Plays the message stream of one launch, first all progress values and then all output lines,
// through a single launcher, so costs that grow with the log or the progress state show up here
// and not in the cases for single messages.
void BM_LaunchProgressAndOutput(benchmark::State& state) {
    using runner::LaunchEvent;
    std::vector<Message> progress, output;
    // Builds paths with two hex digits for the folder and 40 for the file: i = 300 gives the
    // folder 2c, as 300 % 256 is 44, and a name that ends in 12c. Each path is different, so no
    // two progress values are equal.
    for (std::uint64_t i = 0; i < 10000; ++i)
        progress.push_back(pipeline_event({LaunchEvent::SyncProgress{{fmt::format("objects/{:02x}/{:040x}", i % 256, i), i, 10000}}}));
    for (int i = 0; i < 10000; ++i) output.push_back(pipeline_event({LaunchEvent::GameOutput{line_of_120(i)}}));
    for (auto _ : state) {
        state.PauseTiming();
        // A new launcher for each iteration, so the log and the progress left by the previous
        // 20,000 messages do not carry over. The status event below is sent before the timing
        // starts, so the first progress value already finds a launch with a status.
        Core core;
        launching(core.s);
        (void)core.s.update(pipeline_event({LaunchEvent::Status{"Синхронизация игровых ресурсов (assets)…", 0.35f}}));
        state.ResumeTiming();
        // `m` is const, so update gets a copy and the vectors can be played again in the next
        // iteration; the copying is part of the time.
        for (const auto& m : progress) benchmark::DoNotOptimize(core.s.update(m));
        for (const auto& m : output) benchmark::DoNotOptimize(core.s.update(m));
    }
}
BENCHMARK(BM_LaunchProgressAndOutput)->Unit(benchmark::kMillisecond);

// The crash report on the game's own presentation (colour codes read and removed).
void BM_CrashExitWith500LongLines(benchmark::State& state) {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) lines.push_back(line_of_200(i));
    // Code 3 makes this a crash; the Exited/success case uses 0. The message is built once and
    // copied into each update.
    const Message exit = pipeline_event({runner::LaunchEvent::Exited{runner::make_exit_info(lines, 3)}});
    fake::Ports fakes;
    MinecraftPresenter presenter;
    QuietShell shell;
    QuietGame game;
    auto p = fakes.ports();
    Launcher s = Launcher::boot(ports::Ports{p.clock, p.settings, p.sessions, p.server_settings, p.tray, shell, game,
                                             p.system, p.recent_servers, p.pictures, presenter})
                     .first;
    ready_to_launch(s);
    for (auto _ : state) {
        // Set again so that each exit finds a running game; without it only the first iteration
        // would handle the exit of one.
        s.running_game = RunningGame{"Alpha", {}, 0, 42};
        benchmark::DoNotOptimize(s.update(exit));
    }
}
BENCHMARK(BM_CrashExitWith500LongLines)->Unit(benchmark::kMicrosecond);

// Opening the console on a full buffer that is dirty: `from_scratch` with nothing shown yet (the content made
// from all 2,000 lines), else with a shown buffer whose every line was replaced since. Goal: under 3 ms.
void BM_OpenConsoleOnDirtyFullBuffer(benchmark::State& state) {
    const bool from_scratch = state.range(0) == 1;
    Core core;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Closes the console by hand, so that the message in the timed part opens it each time.
        core.s.debug_console_open = false;
        if (from_scratch) {
            core.s.debug_log.clear();
        } else if (core.s.debug_log.lines.empty()) {
            // Runs only while the buffer is empty, so in the first iteration: it creates the shown
            // content that the appends below then make out of date.
            fill(core.s, kDebugLogCapacity);
            core.s.rebuild_debug_log_content();
        }
        // Appends as many lines as the buffer holds, so none of the earlier ones remains. `next`
        // moves on by the same amount, and with 2,000 lines the numbers come round again after
        // five iterations.
        fill(core.s, kDebugLogCapacity, next);
        next += kDebugLogCapacity;
        state.ResumeTiming();
        auto task = core.s.update(msg::OpenDebugConsole{});
        benchmark::DoNotOptimize(task);
    }
}
// Gives two runs, named with from_scratch:1 and from_scratch:0.
BENCHMARK(BM_OpenConsoleOnDirtyFullBuffer)->ArgName("from_scratch")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::app

// Written out instead of using BENCHMARK_MAIN, because the tables have to be registered before
// RunSpecifiedBenchmarks. The BM_ functions need no call here: their BENCHMARK macros register
// them before main starts.
int main(int argc, char** argv) {
    qm::app::register_updates();
    qm::app::register_sign_in_updates();
    qm::app::register_launch_updates();
    // Takes the library's own flags, such as the filter, out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
