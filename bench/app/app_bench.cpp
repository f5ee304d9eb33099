// The application core on fakes (no disk, no display): `update` for each message kind it handles, the
// subscription set, appending to the debug console and rebuilding its content. Goals: each update under 20 µs,
// `subscription()` under 10 µs, 10,000 appended lines under 10 ms, a rebuild after 100 new lines on a full
// buffer of 2,000 lines of 120 characters under 1 ms, one from scratch under 3 ms, opening the console on a
// dirty full buffer under 3 ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>

#include "app/fake_ports.hpp"
#include "app/launcher.hpp"

namespace qm::app {
namespace {

// The shell and the game of the benchmark keep nothing, so that millions of iterations stay in memory.
class QuietShell final : public ports::Shell {
public:
    Result<Unit, std::string> open_url(std::string_view) override { return ok(); }
    Result<Unit, std::string> open_folder(const std::filesystem::path&) override { return ok(); }
    void create_folders(const std::filesystem::path&) override {}
    bool folder_exists(const std::filesystem::path&) override { return true; }
};
class QuietGame final : public ports::Game {
public:
    void stop(std::uint32_t) override {}
};
class QuietSettings final : public ports::Settings {
public:
    Result<config::LauncherConfig, config::ConfigError> load() override { return fake::Settings::defaults_for_tests(); }
    config::LauncherConfig defaults() const override { return fake::Settings::defaults_for_tests(); }
    Result<Unit, config::ConfigError> save(const config::LauncherConfig&) override { return ok(); }
};

struct Core {
    fake::Ports fakes;
    QuietShell shell;
    QuietGame game;
    QuietSettings settings;
    Launcher s;

    Core() : s(boot()) {}
    Launcher boot() {
        auto p = fakes.ports();
        return Launcher::boot(ports::Ports{p.clock, settings, p.sessions, p.server_settings, p.tray, shell, game,
                                           p.system, p.recent_servers, p.pictures, p.presenter})
            .first;
    }
};

std::string line_of_120(int i) {
    std::string line = fmt::format("[12:34:56] [Render thread/INFO]: §aline {:06} ", i);
    while (line.size() < 120) line += 'x';
    return line;
}

const std::vector<std::string>& lines() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 10000; ++i) v.push_back(line_of_120(i));
        return v;
    }();
    return all;
}

void fill(Launcher& s, std::size_t count, std::size_t from = 0) {
    for (std::size_t i = 0; i < count; ++i) s.append_debug_log(lines()[(from + i) % lines().size()]);
}

// One update of a message on a state made by `prepare` (run again before every update, outside the timing
// only when `untimed` is set: a few cheap assignments are timed with the update otherwise).
void update_of(benchmark::State& state, std::function<Message()> make, std::function<void(Launcher&)> prepare) {
    Core core;
    core.s.window_id = 7;
    for (int i = 0; i < 5; ++i) core.s.add_toast(fmt::format("уведомление {}", i), ToastKind::Info);
    for (auto _ : state) {
        prepare(core.s);
        Message m = make();
        auto task = core.s.update(std::move(m));
        benchmark::DoNotOptimize(task);
    }
}

void nothing(Launcher&) {}

template <class M>
std::function<Message()> message(M m) {
    return [m] { return Message(m); };
}

void register_updates() {
    struct Case {
        const char* name;
        std::function<Message()> make;
        std::function<void(Launcher&)> prepare = nothing;
    };
    auto game = [](Launcher& s) { s.running_game = RunningGame{"Alpha", {}, 0, 42}; };
    auto with_icon = [](Launcher& s) { s.start_tray(); };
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
             if (s.debug_log.empty()) fill(s, 100);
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
             if (!s.crash_report) s.crash_report = CrashReportInfo{"Alpha", std::vector<std::string>(50, "line"), 1};
         }},
        {"ScrollCrashLogToBottom", message(msg::ScrollCrashLogToBottom{})},
    };
    for (auto& c : cases) {
        benchmark::RegisterBenchmark((std::string("Update/") + c.name).c_str(),
                                     [make = c.make, prepare = c.prepare](benchmark::State& state) {
                                         update_of(state, make, prepare);
                                     });
    }
}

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
    fill(core.s, kDebugLogCapacity);
    for (auto _ : state) {
        state.PauseTiming();
        core.s.rebuild_debug_log_content();  // a full, shown buffer: every line dropped goes to the pending trim
        state.ResumeTiming();
        fill(core.s, 10000);
    }
}
BENCHMARK(BM_Append10000Lines)->Unit(benchmark::kMillisecond);

void BM_RebuildAfter100NewLines(benchmark::State& state) {
    Core core;
    fill(core.s, kDebugLogCapacity);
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
        core.s.clear_debug_log_content();
        fill(core.s, kDebugLogCapacity);
        state.ResumeTiming();
        core.s.rebuild_debug_log_content();
    }
}
BENCHMARK(BM_RebuildFromScratch)->Unit(benchmark::kMicrosecond);

// Opening the console on a full buffer that is dirty: `from_scratch` with nothing shown yet (the content made
// from all 2,000 lines), else with a shown buffer whose every line was replaced since. Goal: under 3 ms.
void BM_OpenConsoleOnDirtyFullBuffer(benchmark::State& state) {
    const bool from_scratch = state.range(0) == 1;
    Core core;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        core.s.debug_console_open = false;
        if (from_scratch) {
            core.s.clear_debug_log_content();
        } else if (core.s.debug_log.empty()) {
            fill(core.s, kDebugLogCapacity);
            core.s.rebuild_debug_log_content();
        }
        fill(core.s, kDebugLogCapacity, next);
        next += kDebugLogCapacity;
        state.ResumeTiming();
        auto task = core.s.update(msg::OpenDebugConsole{});
        benchmark::DoNotOptimize(task);
    }
}
BENCHMARK(BM_OpenConsoleOnDirtyFullBuffer)->ArgName("from_scratch")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm::app

int main(int argc, char** argv) {
    qm::app::register_updates();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
