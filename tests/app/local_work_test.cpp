// The local work as effects: the arms that write the settings, open links and folders, stop the game, clear
// the session or draw the logos return the record of that work (and do none of it), the answers bring the
// notices the arms showed before, and the jobs' own logic: the folder a folder opening picks, and a session
// kept up to date only when one is remembered.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "app/backend_jobs.hpp"
#include "app/harness.hpp"
#include "app/runtime/effect_runner.hpp"
#include "app/runtime/jobs/local_work.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
namespace msg = app::msg;
namespace fx = app::fx;

void sign_in(test::Harness& h) {
    h.app().profile = api::Profile{"uuid-1", "Steve", std::nullopt, std::nullopt, std::nullopt};
    h.app().access_token = "access";
    h.app().current_tab = app::Tab::Dashboard;
}

struct RecordCase {
    const char* name;
    std::function<void(test::Harness&)> given;
    app::Message message;
    // The one effect of its type the task must hold, from the state after `given`.
    std::function<fx::Effect(const app::Launcher&)> expected;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class LocalWorkRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(LocalWorkRecord, TheArmReturnsTheRecordAndDoesNoneOfTheWork) {
    test::Harness h;
    (void)h.boot();
    GetParam().given(h);
    const fx::Effect expected = GetParam().expected(h.app());
    const app::Task task = h.send(GetParam().message);
    std::size_t found = 0;
    for (const auto& step : task.steps())
        if (const auto* e = std::get_if<fx::Effect>(&step); e && e->index() == expected.index()) {
            ++found;
            EXPECT_EQ(*e, expected);
        }
    EXPECT_EQ(found, 1u) << task;
    EXPECT_TRUE(h.shell.opened_urls.empty());
    EXPECT_TRUE(h.shell.opened_folders.empty());
    EXPECT_TRUE(h.shell.created_folders.empty());
    EXPECT_TRUE(h.game.stopped.empty());
}

void nothing(test::Harness&) {}
void game_runs(test::Harness& h) {
    sign_in(h);
    h.app().running_game = app::RunningGame{.server_name = "Alpha", .pid = 4242};
}
void alpha_selected(test::Harness& h) {
    sign_in(h);
    h.app().config.game_directory = "/games/qm";
    app::ServerDisplay row;
    row.slug = "alpha";
    h.app().servers = {row};
}

INSTANTIATE_TEST_SUITE_P(
    Arms, LocalWorkRecord,
    ::testing::Values(
        RecordCase{"register_link", nothing, msg::OpenRegisterPage{},
                   [](const app::Launcher&) { return fx::Effect(fx::OpenUrl{app::register_page_url()}); }},
        RecordCase{"vk_link", nothing, msg::OpenVkPage{},
                   [](const app::Launcher&) { return fx::Effect(fx::OpenUrl{std::string(app::kVkPageUrl)}); }},
        RecordCase{"clients_folder", nothing, msg::OpenClientsDirectory{},
                   [](const app::Launcher& s) {
                       return fx::Effect(fx::OpenFolder{{}, s.config.game_directory / "clients"});
                   }},
        RecordCase{"game_folder", nothing, msg::OpenGameDirectory{},
                   [](const app::Launcher& s) { return fx::Effect(fx::OpenFolder{{}, s.config.game_directory}); }},
        RecordCase{"logs_folder_of_the_selected_build", alpha_selected, msg::OpenLogsDirectory{},
                   [](const app::Launcher& s) {
                       const fs::path build = fs::path("/games/qm") / "clients" / "alpha";
                       return fx::Effect(fx::OpenFolder{{s.data_dir / "logs", build / "logs", build}, "/games/qm"});
                   }},
        RecordCase{"debug_mode_saved_quietly", nothing, msg::DebugModeToggled{true},
                   [](const app::Launcher& s) {
                       auto settings = s.config;
                       settings.debug_mode = true;
                       return fx::Effect(fx::SaveSettings{settings, msg::SettingsSaveFor::Quiet});
                   }},
        RecordCase{"settings_page_save", nothing, msg::SaveSettings{},
                   [](const app::Launcher& s) {
                       return fx::Effect(fx::SaveSettings{s.config, msg::SettingsSaveFor::SettingsPage});
                   }},
        RecordCase{"stop_button", game_runs, msg::StopGame{},
                   [](const app::Launcher&) { return fx::Effect(fx::StopGame{4242}); }},
        RecordCase{"tray_stop", game_runs, msg::TrayEvent{tray::TrayEvent::StopGame},
                   [](const app::Launcher&) { return fx::Effect(fx::StopGame{4242}); }},
        RecordCase{"close_without_tray", game_runs, msg::CloseWindow{},
                   [](const app::Launcher&) { return fx::Effect(fx::StopGame{4242}); }},
        RecordCase{"termination", game_runs, msg::TerminationRequested{},
                   [](const app::Launcher&) { return fx::Effect(fx::StopGame{4242}); }},
        RecordCase{"sign_out", sign_in, msg::Logout{}, [](const app::Launcher&) { return fx::Effect(fx::ClearSession{}); }},
        RecordCase{"reconnect_reads_the_store", [](test::Harness& h) { h.app().sign_ins_submitted = 2; },
                   msg::ReconnectNow{},
                   [](const app::Launcher&) { return fx::Effect(fx::LoadSession{msg::SessionFor::Reconnect, 2}); }},
        RecordCase{"rescaled_window", nothing, msg::WindowScaleFactorChanged{2.0f},
                   [](const app::Launcher&) { return fx::Effect(fx::LoadLogos{2.0f}); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The notices that followed a save now follow its answer.
struct SavedCase {
    const char* name;
    msg::SettingsSaveFor why;
    bool saved;
    std::optional<std::string> toast;  // the one new toast's text
};
void PrintTo(const SavedCase& c, std::ostream* os) { *os << c.name; }

class SettingsSavedAnswer : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SettingsSavedAnswer, ShowsTheNoticeOfWhatTheSaveWasFor) {
    test::Harness h;
    (void)h.boot();
    h.app().toasts.clear();
    const auto& c = GetParam();
    Result<Unit, std::string> result = ok();
    if (!c.saved) result = err(std::string("нет места"));
    EXPECT_TRUE(h.send(msg::SettingsSaved{c.why, result}).is_none());
    if (!c.toast) {
        EXPECT_TRUE(h.app().toasts.empty());
        return;
    }
    ASSERT_EQ(h.app().toasts.size(), 1u);
    EXPECT_EQ(h.app().toasts[0].text, *c.toast);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SettingsSavedAnswer,
    ::testing::Values(SavedCase{"quiet_ok", msg::SettingsSaveFor::Quiet, true, std::nullopt},
                      SavedCase{"quiet_failed_is_only_logged", msg::SettingsSaveFor::Quiet, false, std::nullopt},
                      SavedCase{"page_ok", msg::SettingsSaveFor::SettingsPage, true, "Настройки успешно сохранены"},
                      SavedCase{"page_failed", msg::SettingsSaveFor::SettingsPage, false, "Ошибка сохранения: нет места"},
                      SavedCase{"move_ok", msg::SettingsSaveFor::FolderMove, true,
                                "Файлы игры успешно перенесены в новую директорию"},
                      SavedCase{"move_failed", msg::SettingsSaveFor::FolderMove, false,
                                "Ошибка сохранения настроек: нет места"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reconnect's read of the store: a remembered session is restored with the sign-ins counted when the
// reconnect began; none, a store that fails, or a player signed in since, restore nothing.
TEST(SessionLoadedAnswer, TheReconnectRestoresARememberedSessionOnlyWhileSignedOut) {
    test::Harness h;
    (void)h.boot();
    const session::StoredSession stored{{"ct", "uuid-1", "Steve", "t1", "t2"}, "refresh-1"};
    const auto resume = h.only<fx::Resume>(h.send(msg::SessionLoaded{msg::SessionFor::Reconnect, 3, stored}));
    EXPECT_EQ(resume, (fx::Resume{h.app().config, stored, 3}));
    EXPECT_TRUE(h.send(msg::SessionLoaded{msg::SessionFor::Reconnect, 0, std::nullopt}).is_none());
    EXPECT_TRUE(h.send(msg::SessionLoaded{msg::SessionFor::Reconnect, 0, err(std::string("locked"))}).is_none());
    sign_in(h);
    EXPECT_TRUE(h.send(msg::SessionLoaded{msg::SessionFor::Reconnect, 0, stored}).is_none());
}

// Every failure of the local work is logged, and only logged where no notice followed it before.
struct FailedAnswerCase {
    const char* name;
    app::Message answer;
    const char* logged;
};
void PrintTo(const FailedAnswerCase& c, std::ostream* os) { *os << c.name; }

class FailedAnswer : public ::testing::TestWithParam<FailedAnswerCase> {};

TEST_P(FailedAnswer, IsLoggedWithItsCause) {
    test::Harness h;
    (void)h.boot();
    h.app().toasts.clear();
    test::LogCapture log;
    EXPECT_TRUE(h.send(GetParam().answer).is_none());
    EXPECT_EQ(log.lines(), std::vector<std::string>{GetParam().logged});
    EXPECT_TRUE(h.app().toasts.empty());
}

const Result<Unit, std::string> kLocked = err(std::string("locked"));

INSTANTIATE_TEST_SUITE_P(
    Answers, FailedAnswer,
    ::testing::Values(
        FailedAnswerCase{"quiet_settings_save", msg::SettingsSaved{msg::SettingsSaveFor::Quiet, kLocked},
                         "WARN Не удалось сохранить настройки: locked"},
        FailedAnswerCase{"session_save", msg::SessionSaved{kLocked}, "WARN Не удалось сохранить сессию: locked"},
        FailedAnswerCase{"session_clear", msg::SessionCleared{kLocked},
                         "WARN Не удалось удалить сохранённую сессию: locked"},
        FailedAnswerCase{"session_read_for_the_reconnect",
                         msg::SessionLoaded{msg::SessionFor::Reconnect, 0, err(std::string("locked"))},
                         "WARN Не удалось прочитать сохранённую сессию: locked"},
        FailedAnswerCase{"session_read_for_a_launch_no_longer_running",
                         msg::SessionLoaded{msg::SessionFor::Launch, 7, err(std::string("locked"))},
                         "WARN Не удалось прочитать сохранённую сессию: locked"},
        FailedAnswerCase{"server_settings_save", msg::ServerSettingsSaved{"alpha", kLocked},
                         "WARN Не удалось сохранить настройки сервера alpha: locked"},
        FailedAnswerCase{"link_or_folder", msg::OpenFinished{"https://quillmarsh.net/profile", kLocked},
                         "WARN Не удалось открыть https://quillmarsh.net/profile: locked"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the jobs' own logic ----

struct FolderCase {
    const char* name;
    std::vector<const char*> existing;
    const char* opened;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ChosenFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ChosenFolder, TheFirstCandidateThatExistsElseTheFallback) {
    app::fake::Shell shell;
    for (const char* folder : GetParam().existing) shell.existing.insert(folder);
    const fx::OpenFolder open{{"/data/logs", "/games/clients/a/logs", "/games/clients/a"}, "/games"};
    EXPECT_EQ(app::jobs::chosen_folder(open, shell), fs::path(GetParam().opened));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ChosenFolder,
    ::testing::Values(FolderCase{"none_exists", {}, "/games"},
                      FolderCase{"launcher_logs_first", {"/games/clients/a", "/data/logs"}, "/data/logs"},
                      FolderCase{"build_logs", {"/games/clients/a/logs", "/games/clients/a"}, "/games/clients/a/logs"},
                      FolderCase{"build_folder", {"/games/clients/a"}, "/games/clients/a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The open job creates the folder it picked, then opens it.
TEST(OpenFolderJob, CreatesAndOpensThePickedFolder) {
    app::fake::Ports fakes;
    fakes.shell.existing.insert("/games/clients/a");
    auto local = std::make_shared<app::jobs::LocalWork>(fakes.ports());
    const app::Message answer = test::run_job(
        app::jobs::run(fx::OpenFolder{{"/data/logs", "/games/clients/a"}, "/games"}, local));
    EXPECT_EQ(answer, app::Message(msg::OpenFinished{"/games", ok()}));
    EXPECT_EQ(fakes.shell.created_folders, std::vector<fs::path>{"/games/clients/a"});
    EXPECT_EQ(fakes.shell.opened_folders, std::vector<fs::path>{"/games/clients/a"});
}

// The stop is done while the effect is run, not queued on the pool: an exit in the same task ends the program
// loop, and a queued job could be dropped with it while the game goes on.
TEST(StopGameJob, IsDoneAtOnceBeforeTheExitThatFollowsIt) {
    app::fake::Ports fakes;
    app::EffectRunner runner;
    runner.serve(fakes.ports());
    auto steps = runner.run(app::Task::batch({app::Task::effect(fx::StopGame{4242}),
                                              app::Task::window(ui::WindowCommand::Exit)}))
                     .take_steps();
    EXPECT_EQ(fakes.game.stopped, std::vector<std::uint32_t>{4242});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ui::Task::Window>(steps[0]));
}

// The icon is a GUI object: its show and hide are done while the effect is run, on the thread that runs it,
// and one icon is shown however often it is asked for.
TEST(TrayIconJobs, TheShowAnswersAtOnceWithOneIconAndTheHideRemovesIt) {
    app::fake::Ports fakes;
    app::EffectRunner runner;
    runner.serve(fakes.ports());
    const auto sender = tray::make_tray_channel();
    for (int i = 0; i < 2; ++i) {
        auto steps = runner.run(app::Task::effect(fx::ShowTrayIcon{sender})).take_steps();
        ASSERT_EQ(steps.size(), 1u);
        const auto* answered = std::get_if<ui::Task::Emit>(&steps[0]);
        ASSERT_TRUE(answered) << "no job on a pool";
        EXPECT_EQ(*answered->message.get<app::Message>(), app::Message(msg::TrayIconShown{ok()}));
    }
    EXPECT_EQ(fakes.tray.starts, 1);
    EXPECT_EQ(fakes.tray.live_icons(), 1);
    EXPECT_TRUE(runner.run(app::Task::effect(fx::HideTrayIcon{})).is_none());
    EXPECT_EQ(fakes.tray.live_icons(), 0);
}

TEST(TrayIconJobs, AFailedShowAnswersWhyAndAnotherShowTriesAgain) {
    app::fake::Ports fakes;
    fakes.tray.failure = "не удалось добавить значок в трей";
    auto local = std::make_shared<app::jobs::LocalWork>(fakes.ports());
    const auto sender = tray::make_tray_channel();
    auto answer = [&] {
        auto steps = app::jobs::run(fx::ShowTrayIcon{sender}, local).take_steps();
        return *std::get<ui::Task::Emit>(steps.at(0)).message.get<app::Message>();
    };
    EXPECT_EQ(answer(), app::Message(msg::TrayIconShown{err(std::string("не удалось добавить значок в трей"))}));
    fakes.tray.failure.reset();
    EXPECT_EQ(answer(), app::Message(msg::TrayIconShown{ok()}));
    EXPECT_EQ(fakes.tray.live_icons(), 1);
}

// The swap ends the process: it waits for the writes asked for before it, so that none is cut short.
TEST(InstallUpdateJob, WaitsForTheWritesAskedForBeforeIt) {
    app::fake::Ports fakes;
    auto local = std::make_shared<app::jobs::LocalWork>(fakes.ports());
    // A save of the settings, asked for first, holds its lane until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::uint64_t save = local->settings.ticket();
    std::thread writer([&, released] { local->settings.in_turn(save, [&] { released.wait(); }); });
    ui::Task swap = app::jobs::run(fx::InstallUpdate{"/tmp/new", "abc"}, local);
    std::thread swapper([&] { (void)test::run_job(std::move(swap)); });
    // While the save holds its turn the swap cannot have begun; once the save ends, it runs.
    EXPECT_TRUE(fakes.system.installs.empty());
    release.set_value();
    writer.join();
    swapper.join();
    EXPECT_EQ(fakes.system.installs.size(), 1u);
}

// A runner that serves no ports runs no local work, and says so.
TEST(LocalWorkJobs, WithoutPortsNothingRunsAndTheLogSaysSo) {
    test::LogCapture log;
    EXPECT_TRUE(app::EffectRunner().run(app::Task::effect(fx::OpenUrl{"https://quillmarsh.net"})).is_none());
    EXPECT_TRUE(log.contains("not run")) << log.text();
}

// A refresh before a launch without "remember me" keeps a remembered session up to date, and remembers none
// that was not.
TEST(SaveSessionJob, OnlyReplacingWritesOnlyOverARememberedSession) {
    test::Harness h;
    app::fake::Ports fakes;
    auto local = std::make_shared<app::jobs::LocalWork>(
        app::ports::Ports{fakes.clock, fakes.settings, h.sessions, fakes.server_settings, fakes.tray, fakes.shell,
                          fakes.game, fakes.system, fakes.recent_servers, fakes.pictures, fakes.presenter});
    api::AuthResponse answer{"at", "rt-new", "ct", "t1", "t2", api::Profile{"uuid-1", "Steve", {}, {}, {}}};

    EXPECT_EQ(test::run_job(app::jobs::run(fx::SaveSession{answer, true}, local)), app::Message(msg::SessionSaved{ok()}));
    auto none = h.sessions.load();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value()) << "nothing was remembered, so nothing is";

    h.store_session("Steve", "rt-old");
    (void)test::run_job(app::jobs::run(fx::SaveSession{answer, true}, local));
    auto replaced = h.sessions.load();
    ASSERT_TRUE(replaced && replaced->has_value());
    EXPECT_EQ((*replaced)->refresh_token, "rt-new");
}

}  // namespace
}  // namespace qm
