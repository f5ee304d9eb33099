// The settings page and the game-folder move: when a folder counts as the one in use, saving and resetting
// with their texts and failing saves, the debug switch, the memory setting, the refusals of a move (a game, a
// launch, another move) and of an exit during one, the move's events, and a real move on temporary trees
// through the effect runner to the settings written with the new folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/runtime/effect_runner.hpp"
#include "app/harness.hpp"
#include "support/log_capture.hpp"
#include "ui/runtime.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
namespace msg = app::msg;
namespace fx = app::fx;
using app::ToastKind;

// The tests that use this folder never run a move on it: they compare the returned MoveGameFolder
// effect or discard it, so the folder need not exist on the machine. The tests that really move
// files build temporary trees instead.
const fs::path kInUse = "/games/qm";

// A harness whose game folder is kInUse, booted.
struct Settings {
    test::Harness h;
    // Refers into `h`, so it has to be declared after it: members are initialised in declaration
    // order, and the constructor binds this to h.app().
    app::Launcher& s;

    // Sets the folder straight in memory, with no message and no save. The settings file learns of
    // kInUse only once a save runs, so finding it on disk afterwards shows that the save was
    // carried out.
    Settings() : s(h.app()) {
        s.config.game_directory = kInUse;
        s.game_directory_input = kInUse.string();
    }
    // Makes every later save fail: a folder stands where the settings file goes. The error's text.
    std::string break_saves() {
        // The file has to go first: create_directories reports an error when something other than
        // a folder already has that name.
        fs::remove_all(h.data / "config.toml");
        fs::create_directories(h.data / "config.toml");
        // A trial save that fetches the real error text, which the tests then look for in toasts
        // and log lines. The result converts to true on success, so `failed` is false when the
        // save did fail as wanted, and error() is read only in that case.
        auto failed = h.settings.save(s.config);
        EXPECT_FALSE(failed);
        return failed ? std::string() : failed.error().text();
    }
    // Keeps just the text and the kind of each toast, in order, so that a test can compare the
    // whole list and notice an extra, missing or repeated toast.
    std::vector<std::pair<std::string, ToastKind>> toasts() const {
        std::vector<std::pair<std::string, ToastKind>> out;
        for (const auto& t : s.toasts) out.emplace_back(t.text, t.kind);
        return out;
    }
    // The effect expected when kInUse is left for `to`. Its third field is the harness's own data
    // folder, whichever folder is the target.
    fx::MoveGameFolder move_to(const fs::path& to) const { return {kInUse, to, h.data.path()}; }
    // The task must be the one save of the settings as they are now, for `why`; the save then runs against
    // the settings file and its answer is handed back. What the answer leads to.
    app::Task expect_save(app::Task task, msg::SettingsSaveFor why) {
        // The expected effect is built from s.config at the moment of this call. The arm must
        // therefore have put its changes into the config before it returned the task, and a test
        // must not alter the config between sending and calling this.
        EXPECT_EQ(task, app::Task::effect(fx::SaveSettings{s.config, why}));
        return h.settle(std::move(task));
    }
};

// ---- which folder is the one in use ----

struct FolderCase {
    // Becomes the last part of the test's name, so it must be unique within the table and consist
    // of letters, digits and underscores.
    std::string name;
    app::Message message;
    std::optional<fs::path> moves_to;  // none: no move
    bool saves = false;
    // For a SaveSettings case this is also the text put into the field before sending. As the
    // field is expected to hold it afterwards too, those cases show that trimming never rewrites
    // what the player typed.
    std::string input;  // the field afterwards
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures;
// without it the case would be shown as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class FolderInUse : public ::testing::TestWithParam<FolderCase> {};

// A case ends in one of three ways: a move is returned, the settings are saved, or neither
// happens. `moves_to` is looked at first, then `saves`; a case with neither must give an empty
// task.
TEST_P(FolderInUse, MovesOnlyToAnotherFolder) {
    const auto& c = GetParam();
    Settings t;
    // SaveSettings carries no folder and works on the field, so the field is filled first. The
    // other messages bring their own text and start from the fixture's "/games/qm", which is why a
    // closed picker is expected to leave exactly that.
    if (std::holds_alternative<msg::SaveSettings>(c.message)) t.s.game_directory_input = c.input;
    auto task = t.h.send(c.message);
    if (c.moves_to) {
        // The move is compared but not run. Its start already shows in the state: `migrating` is
        // set and the target remembered before any file is touched.
        EXPECT_EQ(task, app::Task::effect(t.move_to(*c.moves_to)));
        EXPECT_TRUE(t.s.migrating);
        EXPECT_EQ(t.s.migration_target, c.moves_to);
    } else if (c.saves) {
        EXPECT_TRUE(t.expect_save(std::move(task), msg::SettingsSaveFor::SettingsPage).is_none());
        EXPECT_FALSE(t.s.migrating);
    } else {
        EXPECT_TRUE(task.is_none()) << task;
        EXPECT_FALSE(t.s.migrating);
    }
    EXPECT_EQ(t.s.game_directory_input, c.input);
    EXPECT_EQ(t.s.config.game_directory, kInUse) << "the folder changes only when a move finishes";
    if (c.saves) {
        EXPECT_EQ(t.h.settings_on_disk().game_directory, kInUse);
        EXPECT_EQ(t.s.status_message, "Настройки успешно сохранены");
        EXPECT_EQ(t.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{"Настройки успешно сохранены",
                                                                              ToastKind::Success}}));
    } else {
        EXPECT_TRUE(t.s.toasts.empty());
    }
}

// Folders are compared after trimming and without regard to a trailing separator, but with regard
// to letter case. "  /games/qm \t" becomes "/games/qm", the folder in use, so it is a plain save;
// "/games/QM" differs and moves. " /games/new " moves to "/games/new" while the field keeps its
// blanks. Picking "/games/qm/" recognises the same folder but, unlike the save button's message,
// saves nothing.
INSTANTIATE_TEST_SUITE_P(
    Settings, FolderInUse,
    ::testing::Values(
        FolderCase{"save_with_spaces_only_keeps_the_folder", msg::SaveSettings{}, std::nullopt, true, "   "},
        FolderCase{"save_with_a_trailing_separator_is_the_same_folder", msg::SaveSettings{}, std::nullopt, true,
                   "/games/qm/"},
        FolderCase{"save_trims_the_field", msg::SaveSettings{}, std::nullopt, true, "  /games/qm \t"},
        FolderCase{"save_with_other_letter_case_moves", msg::SaveSettings{}, fs::path("/games/QM"), false,
                   "/games/QM"},
        FolderCase{"save_with_another_folder_moves_to_it_trimmed", msg::SaveSettings{}, fs::path("/games/new"),
                   false, " /games/new "},
        FolderCase{"picked_in_use_only_fills_the_field", msg::GameDirectoryPicked{fs::path("/games/qm/")},
                   std::nullopt, false, "/games/qm/"},
        FolderCase{"picked_another_moves", msg::GameDirectoryPicked{fs::path("/games/other")}, fs::path("/games/other"),
                   false, "/games/other"},
        FolderCase{"picker_closed_changes_nothing", msg::GameDirectoryPicked{std::nullopt}, std::nullopt, false,
                   "/games/qm"},
        FolderCase{"typing_only_fills_the_field", msg::GameDirectoryChanged{" /x "}, std::nullopt, false, " /x "}),
    [](const auto& info) { return info.param.name; });

// ---- a typed folder: "~" is the home folder, anything else must be absolute ----

constexpr std::string_view kNotAbsolute = "Укажите полный путь к директории игры";

// With no `moves_to` and `refused` false, a case expects an ordinary save that leaves the folder
// as it is.
struct TypedFolderCase {
    std::string name;
    std::string input;
    std::optional<fs::path> moves_to;  // none: no move
    bool refused = false;              // the warning, nothing saved
    // Most cases share this home folder. Giving nullopt stands for a player whose home folder is
    // not known, in which case "~" cannot be resolved.
    std::optional<fs::path> home = fs::path("/home/player");
};
void PrintTo(const TypedFolderCase& c, std::ostream* os) { *os << c.name; }

class TypedFolder : public ::testing::TestWithParam<TypedFolderCase> {};

// The typed text is turned into a folder before anything else happens, and a refusal at that step
// blocks the whole save, not just the folder.
TEST_P(TypedFolder, IsTakenInTheHomeFolderOrMustBeAbsolute) {
    const auto& c = GetParam();
    Settings t;
    // Set by hand so that the outcome doesn't depend on the home folder of the machine running the
    // tests.
    t.s.home_dir = c.home;  // as boot read it
    t.s.game_directory_input = c.input;
    // Serves both outcomes: a save must write 6144 along with the rest, and a refusal must leave
    // it out of the file.
    t.s.config.memory_mb = 6144;  // a change saved with the folder
    // The raw text rather than the parsed settings, so that even a rewrite of the file with equal
    // values in another form would be noticed after a refusal.
    const std::string on_disk = test::read_file(t.h.data / "config.toml");

    auto task = t.h.send(msg::SaveSettings{});

    EXPECT_EQ(t.s.game_directory_input, c.input) << "the field keeps what was typed";
    EXPECT_EQ(t.s.config.game_directory, kInUse);
    if (c.moves_to) {
        EXPECT_EQ(task, app::Task::effect(t.move_to(*c.moves_to)));
        EXPECT_EQ(t.s.migration_target, c.moves_to);
        EXPECT_TRUE(t.s.toasts.empty());
        // Nothing is left to settle here. The changed memory value waits for the end of the move,
        // which ARealMoveEndsWithTheSettingsSavedForTheNewFolder follows through to the file.
        return;
    }
    EXPECT_FALSE(t.s.migrating);
    if (c.refused) {
        EXPECT_TRUE(task.is_none()) << task;
        EXPECT_EQ(t.s.status_message, kNotAbsolute);
        EXPECT_EQ(t.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{std::string(kNotAbsolute),
                                                                              ToastKind::Warning}}));
        EXPECT_EQ(test::read_file(t.h.data / "config.toml"), on_disk) << "nothing is saved";
    } else {
        EXPECT_TRUE(t.expect_save(std::move(task), msg::SettingsSaveFor::SettingsPage).is_none());
        EXPECT_EQ(t.s.status_message, "Настройки успешно сохранены");
        EXPECT_EQ(t.h.settings_on_disk().memory_mb, 6144);
        EXPECT_EQ(t.h.settings_on_disk().game_directory, kInUse);
    }
}

// "  ~//Games/qm/ " is trimmed, "~" becomes /home/player, and the doubled and trailing separators
// drop out, giving /home/player/Games/qm. With /games as the home folder, "~/qm" resolves to
// /games/qm, which is the folder in use, so it is saved and not moved. "~user/x" is not expanded:
// only "~" alone or before a separator means the home folder, so it counts as not absolute and is
// refused. An empty field is no error and keeps the folder.
INSTANTIATE_TEST_SUITE_P(
    Settings, TypedFolder,
    ::testing::Values(
        TypedFolderCase{"tilde_alone_is_the_home_folder", "~", fs::path("/home/player")},
        TypedFolderCase{"tilde_and_a_separator", "~/", fs::path("/home/player")},
        TypedFolderCase{"a_folder_in_the_home_folder", "~/Games", fs::path("/home/player/Games")},
        TypedFolderCase{"doubled_separators_and_blanks", "  ~//Games/qm/ ", fs::path("/home/player/Games/qm")},
        TypedFolderCase{"the_folder_in_use_through_the_home_folder", "~/qm", std::nullopt, false, fs::path("/games")},
        TypedFolderCase{"an_absolute_folder", "/abs", fs::path("/abs")},
        TypedFolderCase{"a_tilde_inside_an_absolute_folder_stays", "/x/~/y", fs::path("/x/~/y")},
        TypedFolderCase{"another_users_home_is_refused", "~user/x", std::nullopt, true},
        TypedFolderCase{"a_name_is_refused", "Games", std::nullopt, true},
        TypedFolderCase{"a_dot_folder_is_refused", "./x", std::nullopt, true},
        TypedFolderCase{"a_parent_folder_is_refused", "../x", std::nullopt, true},
        TypedFolderCase{"a_tilde_without_a_home_folder_is_refused", "~/Games", std::nullopt, true, std::nullopt},
        TypedFolderCase{"an_empty_field_keeps_the_folder", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The arm only asks for the dialog by returning an effect. Comparing the task without settling it
// means no dialog is involved in the test.
TEST(Settings, PickingAFolderOpensTheDialog) {
    Settings t;
    EXPECT_EQ(t.h.send(msg::PickGameDirectory{}), app::Task::effect(fx::PickGameFolder{}));
}

// ---- saving, resetting and the debug switch, each with a failing save ----

TEST(Settings, ASaveFailureIsReportedInTheStatusAToastAndTheLog) {
    Settings t;
    const std::string error = t.break_saves();
    // Capturing starts after break_saves, so the log holds only what the message under test causes
    // and nothing from the trial save.
    test::LogCapture log;
    EXPECT_TRUE(t.expect_save(t.h.send(msg::SaveSettings{}), msg::SettingsSaveFor::SettingsPage).is_none());
    // The status and the toast share one text, while the log line has a wording of its own around
    // the same error.
    const std::string text = "Ошибка сохранения: " + error;
    EXPECT_EQ(t.s.status_message, text);
    EXPECT_EQ(t.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{text, ToastKind::Error}}));
    EXPECT_TRUE(log.contains("Не удалось сохранить настройки: " + error)) << log.text();
}

// 12288 is above the limit of 8192, so the save lowers it. expect_save compares the effect with
// the config as it is after the arm ran, so the clamped value must already be in the effect as
// well as in memory.
TEST(Settings, SavingClampsTheMemoryAndWritesIt) {
    Settings t;
    t.s.max_memory_mb = 8192;
    t.s.config.memory_mb = 12288;
    (void)t.expect_save(t.h.send(msg::SaveSettings{}), msg::SettingsSaveFor::SettingsPage);
    EXPECT_EQ(t.s.config.memory_mb, 8192);
    EXPECT_EQ(t.h.settings_on_disk().memory_mb, 8192);
}

// Moving the memory setting changes the config in memory only, and the value reaches the file with
// a later save.
TEST(Settings, TheMemorySettingIsClampedAndNotSaved) {
    Settings t;
    t.s.max_memory_mb = 12288;
    const auto on_disk = t.h.settings_on_disk().memory_mb;
    // The range runs from 2048 to max_memory_mb: 1024 is raised to 2048, 6144 is kept, and 60000
    // is lowered to 12288.
    for (auto [given, kept] : {std::pair<std::uint16_t, std::uint16_t>{1024, 2048}, {6144, 6144}, {60000, 12288}}) {
        EXPECT_TRUE(t.h.send(msg::MemoryChanged{given}).is_none());
        EXPECT_EQ(t.s.config.memory_mb, kept) << given;
    }
    EXPECT_EQ(t.h.settings_on_disk().memory_mb, on_disk);
}

// Both rounds expect the same status and toast, because a save made for Quiet reports its failure
// to the log alone. The reset announces itself without waiting for the save's answer to be good.
TEST(Settings, AResetInTheDefaultFolderSavesAndAFailureIsOnlyLogged) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing save" : "working save");
        Settings t;
        // Appending an empty element adds the separator. If the reset compared plain text, it
        // would take this for another folder and start a move instead of saving.
        t.s.config.game_directory = t.h.data.path() / "";  // the default folder, with a trailing separator
        t.s.config.memory_mb = 8192;
        t.s.config.debug_mode = true;
        // The server address is the one value here that a reset must carry over; memory and debug
        // mode go back to their defaults.
        t.s.config.api_base_url = "https://example.test/api";
        t.s.max_memory_mb = 3072;
        std::string error;
        // The saves are broken after the config is filled and before the capture starts, so
        // `error` is the text that the reset's own save will produce.
        if (failing) error = t.break_saves();
        test::LogCapture log;
        EXPECT_TRUE(t.expect_save(t.h.send(msg::ResetSettings{}), msg::SettingsSaveFor::Quiet).is_none());
        EXPECT_EQ(t.s.config.memory_mb, 3072) << "the default 4096, lowered to the limit";
        EXPECT_FALSE(t.s.config.debug_mode);
        EXPECT_EQ(t.s.config.api_base_url, "https://example.test/api");
        EXPECT_EQ(t.s.status_message, "Настройки сброшены к значениям по умолчанию");
        EXPECT_EQ(t.toasts(), (std::vector<std::pair<std::string, ToastKind>>{
                                  {"Настройки сброшены к значениям по умолчанию", ToastKind::Info}}));
        if (!failing) {
            EXPECT_EQ(t.h.settings_on_disk().memory_mb, 3072);
            EXPECT_FALSE(t.h.settings_on_disk().debug_mode);
            EXPECT_FALSE(log.contains("Не удалось сохранить настройки")) << log.text();
        } else {
            EXPECT_TRUE(log.contains("Не удалось сохранить настройки: " + error)) << log.text();
        }
    }
}

// kInUse is not the harness's data folder, so the reset turns into a move there. The field already
// shows the target, but the status and toasts stay untouched, since nothing has been reset until
// the move ends.
TEST(Settings, AResetElsewhereMovesToTheDefaultFolderWithoutItsTexts) {
    Settings t;
    t.s.status_message = "before";
    auto task = t.h.send(msg::ResetSettings{});
    EXPECT_EQ(task, app::Task::effect(t.move_to(t.h.data.path())));
    EXPECT_EQ(t.s.game_directory_input, t.h.data.path().string());
    EXPECT_EQ(t.s.status_message, "before");
    EXPECT_TRUE(t.s.toasts.empty());
}

// Saves are broken throughout, which shows that a failing save neither changes the status text nor
// keeps the window from being shown.
TEST(Settings, TheDebugSwitchSavesLogsAFailureAndShowsAHiddenWindowOnlyWhenTurnedOn) {
    Settings t;
    const std::string error = t.break_saves();
    t.s.window_id = 7;
    t.s.window_hidden = true;
    test::LogCapture log;
    EXPECT_TRUE(t.expect_save(t.h.send(msg::DebugModeToggled{false}), msg::SettingsSaveFor::Quiet).is_none())
        << "turning it off never shows the window";
    EXPECT_TRUE(t.s.window_hidden);
    EXPECT_EQ(t.s.status_message, "Настройки сохранены");

    auto task = t.h.send(msg::DebugModeToggled{true});
    const app::Task shown = app::Task::batch(
        {app::Task::window(ui::WindowCommand::Show), app::Task::delay(app::kFocusDelay, msg::FocusWindow{})});
    // The config is read after the message was sent, so the expected effect already holds the
    // debug mode turned on.
    EXPECT_EQ(task, app::Task::batch({app::Task::effect(fx::SaveSettings{t.s.config, msg::SettingsSaveFor::Quiet}), shown}))
        << "saved before the window is shown";
    // Settling carries out the save and hands back what is left, the window command and the
    // delayed focus, in their original order.
    EXPECT_EQ(t.h.settle(std::move(task)), shown);
    EXPECT_TRUE(t.s.config.debug_mode);
    EXPECT_FALSE(t.s.window_hidden);
    EXPECT_EQ(t.s.status_message, "Настройки сохранены");
    EXPECT_TRUE(t.s.toasts.empty()) << "the failed save is only logged";
    // One line for each of the two switches and nothing else: the whole captured log is compared,
    // not searched.
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "WARN Не удалось сохранить настройки: " + error)));
}

TEST(Settings, TheFolderButtonsCreateAndOpenTheirFolders) {
    Settings t;
    // Both tasks are kept unsettled at first, so that the check below can tell an arm that only
    // returns an effect from one that opens the folder itself.
    const app::Task clients = t.h.send(msg::OpenClientsDirectory{});
    EXPECT_EQ(clients, app::Task::effect(fx::OpenFolder{{}, kInUse / "clients"}));
    const app::Task game = t.h.send(msg::OpenGameDirectory{});
    EXPECT_EQ(game, app::Task::effect(fx::OpenFolder{{}, kInUse}));
    EXPECT_TRUE(t.h.shell.opened_folders.empty()) << "the arms open nothing themselves";
    EXPECT_TRUE(t.h.settle(clients).is_none());
    EXPECT_TRUE(t.h.settle(game).is_none());
    // Each folder is created as well as opened, so the buttons also work before the folder exists.
    // The lists follow the order in which the two tasks were settled.
    EXPECT_EQ(t.h.shell.created_folders, (std::vector<fs::path>{kInUse / "clients", kInUse}));
    EXPECT_EQ(t.h.shell.opened_folders, (std::vector<fs::path>{kInUse / "clients", kInUse}));
}

// ---- refusals: no move during a game, a launch or another move; no exit during a move ----

enum class Busy { Game, Launch, Move };

struct RefusalCase {
    std::string name;
    Busy busy;
    app::Message message;
    std::string toast;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MoveRefused : public ::testing::TestWithParam<RefusalCase> {};

// The busy state is written directly into the launcher, so no real game, launch or move is needed.
// Each case then sends a message that would otherwise start a move.
TEST_P(MoveRefused, WithAWarningAndNothingStartedOrSaved) {
    const auto& c = GetParam();
    Settings t;
    const auto on_disk = t.h.settings_on_disk();
    if (c.busy == Busy::Game) t.s.running_game = app::RunningGame{"Alpha", t.h.clock.now(), 0, 4242};
    if (c.busy == Busy::Launch) t.s.launching = true;
    if (c.busy == Busy::Move) {
        t.s.migrating = true;
        t.s.migration_target = "/games/first";
    }
    // Needed for the SaveSettings cases: with the fixture's "/games/qm" still in the field, saving
    // would be no move at all and there would be nothing to refuse.
    t.s.game_directory_input = "/games/other";

    EXPECT_TRUE(t.h.send(c.message).is_none());
    EXPECT_EQ(t.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{c.toast, ToastKind::Warning}}));
    EXPECT_EQ(t.s.migrating, c.busy == Busy::Move);
    // A move that is already running keeps its own target: "/games/first" must not be replaced by
    // "/games/other" or "/x".
    EXPECT_EQ(t.s.migration_target, c.busy == Busy::Move ? std::optional<fs::path>("/games/first") : std::nullopt);
    EXPECT_EQ(t.s.config.game_directory, kInUse);
    EXPECT_EQ(t.h.settings_on_disk(), on_disk);
}

// A reset that would move the files is refused with the same text as a save or a pick, so the
// wording depends on what the launcher is busy with and not on the button.
const std::string kDuringGame = "Перемещение директории невозможно во время запущенной игры!";
const std::string kDuringLaunch = "Перемещение директории невозможно во время запуска игры!";
const std::string kDuringMove = "Перенос файлов уже выполняется";

INSTANTIATE_TEST_SUITE_P(
    Settings, MoveRefused,
    ::testing::Values(RefusalCase{"save_during_a_game", Busy::Game, msg::SaveSettings{}, kDuringGame},
                      RefusalCase{"pick_during_a_game", Busy::Game, msg::GameDirectoryPicked{fs::path("/x")}, kDuringGame},
                      RefusalCase{"reset_during_a_game", Busy::Game, msg::ResetSettings{}, kDuringGame},
                      RefusalCase{"save_during_a_launch", Busy::Launch, msg::SaveSettings{}, kDuringLaunch},
                      RefusalCase{"pick_during_a_launch", Busy::Launch, msg::GameDirectoryPicked{fs::path("/x")},
                                  kDuringLaunch},
                      RefusalCase{"save_during_a_move", Busy::Move, msg::SaveSettings{}, kDuringMove},
                      RefusalCase{"pick_during_a_move", Busy::Move, msg::GameDirectoryPicked{fs::path("/x")}, kDuringMove},
                      RefusalCase{"reset_during_a_move", Busy::Move, msg::ResetSettings{}, kDuringMove}),
    [](const auto& info) { return info.param.name; });

// Both ways out are tried in each round. While a move runs they give a warning instead of exiting,
// and a hidden window is brought back so that the warning can be seen.
TEST(Settings, ClosingOrTheTraysExitDuringAMoveWaitsForIt) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden to the tray" : "shown");
        Settings t;
        t.s.window_id = 7;
        t.s.window_hidden = hidden;
        t.h.show_tray_icon();
        // Set again because the test must start from the round's value whatever show_tray_icon
        // does to the flag.
        t.s.window_hidden = hidden;
        t.s.migrating = true;
        const app::Task shown = hidden ? app::Task::batch({app::Task::window(ui::WindowCommand::Show),
                                                           app::Task::delay(app::kFocusDelay, msg::FocusWindow{})})
                                       : app::Task::none();
        EXPECT_EQ(t.h.send(msg::CloseWindow{}), shown);
        // The refused close has just shown the window, so the hidden state is put back before the
        // tray's exit is tried from the same starting point.
        t.s.window_hidden = hidden;
        EXPECT_EQ(t.h.send(msg::TrayEvent{tray::TrayEvent::Exit}), shown);
        const std::pair<std::string, ToastKind> wait{"Дождитесь окончания переноса файлов игры", ToastKind::Warning};
        // The warning appears once for each attempt; equal toasts are not merged here.
        EXPECT_EQ(t.toasts(), (std::vector<std::pair<std::string, ToastKind>>{wait, wait}));
        EXPECT_EQ(t.h.tray.live_icons(), 1) << "the launcher goes on";

        // A termination signal still ends it.
        EXPECT_EQ(t.h.send(msg::TerminationRequested{}),
                  app::Task::batch({app::Task::effect(app::fx::HideTrayIcon{}), app::Task::window(ui::WindowCommand::Exit)}));
    }
}

// ---- the move's events ----

TEST(Settings, TheMovesEventsReportStartAndProgress) {
    // No move runs in this test. The flag is set and the events are sent by hand, as the move's
    // stream would deliver them.
    Settings t;
    t.s.migrating = true;
    (void)t.h.send(msg::MigrationEvent{migration::Started{12, 4096}});
    EXPECT_EQ(t.s.status_message, "Начало переноса файлов (12 шт.)...");
    EXPECT_FALSE(t.s.migration_progress);
    // 0.25 fits both 3 of 12 and 1024 of 4096, and a float holds it exactly, so the progress can
    // be compared as a whole without a tolerance.
    const migration::Progress progress{"clients/a.jar", 3, 12, 1024, 4096, 0.25f};
    (void)t.h.send(msg::MigrationEvent{progress});
    EXPECT_EQ(t.s.migration_progress, progress);
}

// The move is started by the save message and its task dropped, so no files are involved; the
// progress and the failure are then sent by hand. The pending state must be cleared completely, or
// later moves would be refused as already running.
TEST(Settings, AFailedMoveKeepsTheFolderAndPutsTheFieldBack) {
    Settings t;
    t.s.game_directory_input = "/games/new";
    (void)t.h.send(msg::SaveSettings{});
    // Changed while the move is pending, to show that a failed move doesn't write the settings at
    // all.
    t.s.config.memory_mb = 6144;
    (void)t.h.send(msg::MigrationEvent{migration::Progress{"a", 1, 2, 1, 2, 0.5f}});
    const auto on_disk = t.h.settings_on_disk();
    (void)t.h.send(msg::MigrationEvent{migration::Finished{err(std::string("диск полон"))}});
    EXPECT_FALSE(t.s.migrating);
    EXPECT_FALSE(t.s.migration_progress);
    EXPECT_FALSE(t.s.migration_target);
    EXPECT_EQ(t.s.config.game_directory, kInUse);
    EXPECT_EQ(t.s.game_directory_input, "/games/qm");
    EXPECT_EQ(t.toasts().back(), (std::pair<std::string, ToastKind>("Ошибка переноса файлов: диск полон", ToastKind::Error)));
    EXPECT_EQ(t.h.settings_on_disk(), on_disk) << "the memory change stays in memory only";
}

TEST(Settings, AFinishedMoveWhoseSaveFailsSaysSoAndKeepsTheNewFolderInMemory) {
    Settings t;
    t.s.game_directory_input = "/games/new";
    (void)t.h.send(msg::SaveSettings{});
    // Broken only now, after the move has begun, so that the save following the finished move is
    // the one that fails.
    const std::string error = t.break_saves();
    test::LogCapture log;
    auto task = t.h.send(msg::MigrationEvent{migration::Finished{fs::path("/games/new")}});
    EXPECT_FALSE(t.s.migrating);
    EXPECT_EQ(t.s.config.game_directory, "/games/new");
    EXPECT_TRUE(t.s.toasts.empty()) << "the notice waits for the save's answer";
    // The reason FolderMove selects the wording of the error: here it is "Ошибка сохранения
    // настроек: ", where the settings page's own save says "Ошибка сохранения: ". The new folder
    // is kept in memory, because the files are already there.
    EXPECT_TRUE(t.expect_save(std::move(task), msg::SettingsSaveFor::FolderMove).is_none());
    EXPECT_TRUE(log.contains("Не удалось сохранить настройки: " + error)) << log.text();
    EXPECT_EQ(t.toasts(), (std::vector<std::pair<std::string, ToastKind>>{
                              {"Ошибка сохранения настроек: " + error, ToastKind::Error}}));
}

// ---- a real move ----

// Runs the effect's stream to its end on this thread; the messages it sent, in order.
std::vector<app::Message> run_stream(app::Task task) {
    auto steps = app::EffectRunner().run(std::move(task)).take_steps();
    EXPECT_EQ(steps.size(), 1u);
    auto* stream = std::get_if<ui::Task::Stream>(&steps.at(0));
    EXPECT_NE(stream, nullptr);
    if (!stream) return {};
    EXPECT_TRUE(stream->own_thread) << "a move lasts as long as its files take: a thread of its own";
    auto queue = std::make_shared<ui::MessageQueue>();
    stream->producer(ui::Sink(queue));
    std::vector<app::Message> out;
    // The queue holds messages of the interface layer, which can carry other types; those that are
    // not the launcher's own are left out.
    for (auto& m : queue->drain())
        if (const auto* message = m.get<app::Message>()) out.push_back(*message);
    return out;
}

TEST(Settings, ARealMoveEndsWithTheSettingsSavedForTheNewFolder) {
    test::TempDir root;
    const fs::path from = root / "old", to = root / "new";
    test::write_file(from / "clients" / "alpha" / "mods" / "a.jar", "jar");
    test::write_file(from / "assets" / "indexes" / "1.20.json", "{}");
    // The target exists but is empty, so the move has to accept a folder that is already there.
    fs::create_directories(to);

    test::Harness h;
    auto& s = h.app();
    s.config.game_directory = from;
    (void)h.send(msg::MemoryChanged{6144});
    (void)h.send(msg::GameDirectoryChanged{to.string()});
    auto task = h.send(msg::SaveSettings{});
    // Checked before the task is run, since running it moves real files between the two folders.
    ASSERT_EQ(h.only<fx::MoveGameFolder>(task), (fx::MoveGameFolder{from, to, h.data.path()}));

    // The files are moved here, while the launcher has not seen a single event yet. It learns of
    // them only when the messages are fed to it below.
    auto messages = run_stream(std::move(task));
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<migration::Started>(std::get<msg::MigrationEvent>(messages.front()).event));
    EXPECT_EQ(std::get<msg::MigrationEvent>(messages.back()).event, migration::MigrationEvent(migration::Finished{to}));
    // Each message is settled as well as sent: the finished move answers with a save, and without
    // carrying that out the settings file would still name the old folder.
    for (auto& m : messages) (void)h.send_settled(std::move(m));

    EXPECT_EQ(test::read_file(to / "clients" / "alpha" / "mods" / "a.jar"), "jar");
    EXPECT_FALSE(fs::exists(from / "clients" / "alpha" / "mods" / "a.jar"));
    EXPECT_FALSE(s.migrating);
    EXPECT_EQ(s.config.game_directory, to);
    EXPECT_EQ(s.game_directory_input, to.string());
    const auto on_disk = h.settings_on_disk();
    EXPECT_EQ(on_disk.game_directory, to);
    EXPECT_EQ(on_disk.memory_mb, 6144) << "the memory saved together with the folder is written at the end";
    ASSERT_FALSE(s.toasts.empty());
    EXPECT_EQ(s.toasts.back().text, "Файлы игры успешно перенесены в новую директорию");
    EXPECT_EQ(s.toasts.back().kind, ToastKind::Success);
}

// The arm accepts the target, as it only compares folders. The move itself fails and reports it in
// its last event, after which the field, filled by the pick, goes back to the old folder and the
// file is still in its place.
TEST(Settings, ARealMoveIntoItsOwnSubfolderFailsAndKeepsTheFolder) {
    test::TempDir root;
    const fs::path from = root / "old";
    test::write_file(from / "clients" / "a.txt", "a");
    test::Harness h;
    auto& s = h.app();
    s.config.game_directory = from;
    auto task = h.send(msg::GameDirectoryPicked{from / "inside"});
    for (auto& m : run_stream(std::move(task))) (void)h.send(std::move(m));
    EXPECT_FALSE(s.migrating);
    EXPECT_EQ(s.config.game_directory, from);
    EXPECT_EQ(s.game_directory_input, from.string());
    ASSERT_FALSE(s.toasts.empty());
    EXPECT_EQ(s.toasts.back().kind, ToastKind::Error);
    EXPECT_EQ(test::read_file(from / "clients" / "a.txt"), "a");
}

// ---- the recently played servers, written on the pool for blocking work ----

// Points the user's data folder (XDG_DATA_HOME) somewhere else for the test's life.
class DataHome {
public:
    // The old value is copied into a string before setenv, since the pointer from getenv may not
    // outlive a change to the variable.
    explicit DataHome(const fs::path& folder) {
        if (const char* was = std::getenv("XDG_DATA_HOME")) before_ = was;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    // Tells a variable that was not set from one that was empty: the first is removed again, the
    // second is set back to empty. The environment belongs to the whole process, so an object of
    // this type must not live beside threads that read it.
    ~DataHome() {
        if (before_) setenv("XDG_DATA_HOME", before_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> before_;
};

// Runs the save through the real effect runner, but calls its job directly on this thread. The
// folders are read from the environment during this call, so a DataHome must already be alive.
app::Message run_save(const recent_servers::RecentServers& list) {
    // The folders as the process entry finds them, in the data folder the test points XDG_DATA_HOME at.
    const app::EffectRunner jobs({}, runner::default_launch_stages(), config::DataFolders::from_environment());
    auto steps = jobs.run(app::Task::effect(fx::SaveRecentServers{list})).take_steps();
    EXPECT_EQ(steps.size(), 1u);
    auto& perform = std::get<ui::Task::Perform>(steps.at(0));
    EXPECT_TRUE(perform.blocking) << "the disk is written off the GUI thread";
    ui::Message answer = perform.job();
    const auto* m = answer.get<app::Message>();
    // An answer of another type becomes a Noop, so the caller's comparison fails plainly instead
    // of following a null pointer.
    return m ? *m : app::Message(msg::Noop{});
}

TEST(RecentServersSave, WritesItsOwnCopyAndAnswersWithSuccess) {
    test::TempDir home;
    // Declared after the temporary folder, so it is destroyed first: the variable is restored
    // before the folder it points at disappears.
    DataHome data(home.path());
    const recent_servers::RecentServers list{{"alpha", "beta"}};
    EXPECT_EQ(run_save(list), app::Message(msg::RecentServersSaved{ok()}));
    // Reads the file back from the full path under the data folder, which pins down the place as
    // well as the content.
    auto read = recent_servers::RecentServers::load_from(home / "QuillMarsh" / "QuillMarsh Launcher" / "data" /
                                                         "recent_servers.json");
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, list);
}

TEST(RecentServersSave, AFolderThatCannotBeMadeAnswersWithTheErrorText) {
    test::TempDir home;
    // A plain file takes the name of the first folder to be created, so making the folders below
    // it fails. Unlike missing permissions, this also stops a privileged user.
    test::write_file(home / "QuillMarsh", "a file where the folder goes");
    DataHome data(home.path());
    auto answer = run_save(recent_servers::RecentServers{{"alpha"}});
    const auto* saved = std::get_if<msg::RecentServersSaved>(&answer);
    ASSERT_NE(saved, nullptr);
    ASSERT_FALSE(saved->result);
    EXPECT_FALSE(saved->result.error().empty());
}

}  // namespace
}  // namespace qm
