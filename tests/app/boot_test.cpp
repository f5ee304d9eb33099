// The start of the core: the initial state with and without a remembered sign-in, the launch request of the
// command line, the memory clamp, the version record, the rollback notice and the first batch of tasks.
#include <gtest/gtest.h>

#include <tuple>

#include "app/harness.hpp"
#include "common/paths.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

using app::Launcher;
using app::Tab;
using app::ToastKind;
namespace fx = app::fx;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Stamps the settings with the version these tests run as. Boot then has no version to record, and
// a save in the first batch can only come from the memory clamp.
config::LauncherConfig current(config::LauncherConfig c) {
    c.last_version = "0.1.0";
    return c;
}

TEST(Boot, WithoutStoredSessionShowsTheSignInFormAndTheStartValues) {
    test::Harness h;
    (void)h.boot();
    // A reference into the harness. Boot's tasks have not been run at this point, so the checks
    // below see the state before an answer arrives.
    const Launcher& s = h.app();
    EXPECT_FALSE(s.login_in_progress);
    EXPECT_FALSE(s.restoring_session);
    EXPECT_EQ(s.status_message, "");
    EXPECT_EQ(s.current_tab, Tab::Auth);
    EXPECT_FALSE(s.avatar);
    // The values that do not start at zero.
    EXPECT_TRUE(s.news_loading);
    EXPECT_TRUE(s.remember_me);
    EXPECT_TRUE(s.debug_auto_scroll);
    EXPECT_TRUE(s.debug_log.recreated);
    EXPECT_EQ(s.reconnect_countdown, 5);
    // Ids start at 1, so the first notice gets 1; the rollback test below relies on it.
    EXPECT_EQ(s.next_toast_id, 1u);
    EXPECT_EQ(s.mod_sort, app::ModSort::NameAsc);
    // Absent and empty differ.
    EXPECT_FALSE(s.news_error);
    EXPECT_FALSE(s.article_error);
    EXPECT_FALSE(s.pending_launch);
    EXPECT_FALSE(s.memory_error);
    // A neutral scale until the window reports its own, which TheFirstAnswersArriveAsMessages
    // follows.
    EXPECT_EQ(s.logos.scale_factor, 1.0f);
    // The list of spans has to exist even when it holds nothing; the ASSERT guards the dereference
    // on the next line.
    ASSERT_TRUE(s.debug_log.spans);
    EXPECT_TRUE(s.debug_log.spans->empty());
    EXPECT_EQ(s.debug_log.content.text(), "");
    EXPECT_EQ(s.game_directory_input, paths::to_utf8(h.data.path()));
}

// The first two flags set up the start and the rest is expected. in_progress stands for both
// login_in_progress and restoring_session, which boot must set together.
struct SessionCase {
    std::string name;
    bool stored;
    bool avatar_cached;
    bool in_progress;
    std::string status;
    bool avatar;
};
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class BootSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(BootSession, SetsTheRestoreFlagsTheStatusAndTheAvatar) {
    const auto& c = GetParam();
    test::Harness h;
    if (c.stored) h.store_session("Steve");
    // Independent of the session, so that a picture can be in the cache with nobody remembered.
    if (c.avatar_cached) h.pictures.cached_avatars.insert("Steve");
    auto first = h.boot();
    const Launcher& s = h.app();
    EXPECT_EQ(s.login_in_progress, c.in_progress);
    EXPECT_EQ(s.restoring_session, c.in_progress);
    EXPECT_EQ(s.status_message, c.status);
    EXPECT_EQ(s.avatar.has_value(), c.avatar);
    // The restore goes out exactly once with a stored session and not at all without one.
    EXPECT_EQ(h.count<fx::Resume>(first), c.stored ? 1u : 0u);
}

// In no_session the picture is cached and must still not appear: it belongs to a player only once
// a session names them. A session without a picture is restored all the same, just without an
// avatar.
INSTANTIATE_TEST_SUITE_P(
    Start, BootSession,
    ::testing::Values(SessionCase{"no_session", false, true, false, "", false},
                      SessionCase{"session_without_cached_avatar", true, false, true, "Восстановление сессии...", false},
                      SessionCase{"session_with_cached_avatar", true, true, true, "Восстановление сессии...", true}),
    [](const auto& info) { return info.param.name; });

TEST(Boot, TheRestoreCarriesTheStoredSessionAndTheAdjustedSettings) {
    test::Harness h;
    auto stored = h.default_settings();
    stored.memory_mb = 16384;
    h.write_settings(stored);
    // Half of the stored 16384, so boot has to lower the setting before it copies the settings
    // into the effect.
    h.system.memory = std::uint16_t{8192};
    h.store_session("Steve", "refresh-7", "client-of-the-session");
    // Only the batch is inspected and the restore is not carried out, so these are the values
    // exactly as boot put them in.
    auto resume = h.only<fx::Resume>(h.boot());
    EXPECT_EQ(resume.session.refresh_token, "refresh-7");
    // The token saved with the session goes along; it was given its own value here to tell it from
    // other client tokens.
    EXPECT_EQ(resume.session.metadata.client_token, "client-of-the-session");
    EXPECT_EQ(resume.session.metadata.profile_name, "Steve");
    // The copy is taken after the clamp and the version record.
    EXPECT_EQ(resume.settings, h.app().config);
    EXPECT_EQ(resume.settings.memory_mb, 8192);
    EXPECT_EQ(resume.settings.last_version, "0.1.0");
}

TEST(Boot, TheFirstBatchComesInItsOrder) {
    for (bool with_session : {false, true}) {
        SCOPED_TRACE(with_session ? "with a session" : "without a session");
        test::Harness h;
        auto settings = h.default_settings();
        // Surrounded by blanks and ending in a slash. The effects below must all carry the cleaned
        // form, without either, or paths joined to it would start with a double slash.
        settings.api_base_url = " https://api.example.test/api/ ";
        h.write_settings(settings);
        if (with_session) h.store_session("Alex");
        auto first = h.boot();
        std::vector<fx::Effect> effects;
        // std::get throws when a step is not an effect, so this also checks that the batch holds
        // nothing else.
        for (const auto& step : first.steps()) effects.push_back(std::get<fx::Effect>(step));
        const std::string url = "https://api.example.test/api";
        std::vector<fx::Effect> expected{fx::FetchServers{url, std::nullopt}, fx::FetchDashboardNews{url},
                                         fx::CheckForUpdate{url}, fx::QueryLatestWindow{}};
        // The expected restore is taken from the batch itself: its place is tested here, its
        // contents in the test above. Both inserts go to the front, so the one made last comes
        // first: save, restore, servers, news, update check, window query.
        if (with_session) expected.insert(expected.begin(), h.only<fx::Resume>(first));
        // A first start records its version before anything else goes out.
        expected.insert(expected.begin(), fx::SaveSettings{h.app().config});
        EXPECT_EQ(effects, expected);
    }
}

// An absent pending value means that the arguments ask for no launch.
struct LaunchCase {
    std::string name;
    Strings args;  // the program path first
    std::optional<std::string> pending;
};
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class LaunchRequest : public ::testing::TestWithParam<LaunchCase> {};

// The scan is a plain function of the argument list, so it needs no harness.
TEST_P(LaunchRequest, ScansTheArguments) { EXPECT_EQ(app::launch_request(GetParam().args), GetParam().pending); }

// The two forms treat a bad value differently. After "--launch=" an empty value or one starting
// with two hyphens is passed over and the scan goes on, so "--launch=--x", "--launch=abc" gives
// abc. A bare "--launch" takes the next argument or ends the scan, so "--launch", "--launch=abc"
// gives nothing. One hyphen is a valid value, the first valid value wins, and the list is scanned
// from its very first entry.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LaunchRequest,
    ::testing::Values(
        LaunchCase{"none", {"launcher"}, std::nullopt},
        LaunchCase{"equals_form", {"launcher", "--launch=abc"}, "abc"},
        LaunchCase{"separate_value", {"launcher", "--launch", "abc"}, "abc"},
        LaunchCase{"empty_value_skipped", {"launcher", "--launch=", "--launch=abc"}, "abc"},
        LaunchCase{"option_value_skipped", {"launcher", "--launch=--x", "--launch=abc"}, "abc"},
        LaunchCase{"bare_option_then_option_ends_the_scan", {"launcher", "--launch", "--launch=abc"}, std::nullopt},
        LaunchCase{"bare_option_last", {"launcher", "--launch"}, std::nullopt},
        LaunchCase{"bare_option_with_empty_value_ends_the_scan", {"launcher", "--launch", "", "--launch=abc"},
                   std::nullopt},
        LaunchCase{"single_hyphen_taken", {"launcher", "--launch=-"}, "-"},
        LaunchCase{"single_hyphen_after_bare_option", {"launcher", "--launch", "-"}, "-"},
        LaunchCase{"first_value_wins", {"launcher", "--launch=a", "--launch=b"}, "a"},
        LaunchCase{"program_path_scanned", {"--launch=self"}, "self"},
        LaunchCase{"other_prefix_is_no_option", {"launcher", "--launcher=abc", "--launchx", "y"}, std::nullopt},
        LaunchCase{"value_with_equals_sign", {"launcher", "--launch=a=b"}, "a=b"}),
    [](const auto& info) { return info.param.name; });

TEST(Boot, TakesTheLaunchRequestFromTheProgramsArguments) {
    test::Harness h;
    // The separate form behind another option: the scan has to step over "--updated" to reach it.
    h.system.args = {"launcher", "--updated", "--launch", "wild-west"};
    (void)h.boot();
    EXPECT_EQ(h.app().pending_launch, "wild-west");
}

// stored and limit are the input, the limit being either a number of megabytes or the text of a
// failed detection. memory, max and saved are what boot must make of them.
struct MemoryCase {
    std::string name;
    std::uint16_t stored;
    Result<std::uint16_t, std::string> limit;
    std::uint16_t memory;
    std::uint16_t max;
    bool saved;
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class BootMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(BootMemory, ClampsTheSettingAndSavesOnlyAChange) {
    const auto& c = GetParam();
    app::fake::Ports f;
    // The version is already current, so that each save counted below is due to the memory
    // setting.
    auto settings = current(app::fake::Settings::defaults_for_tests());
    settings.memory_mb = c.stored;
    f.settings.load_result = settings;
    f.system.memory = c.limit;
    auto [s, first] = Launcher::boot(f.ports());
    EXPECT_EQ(s.config.memory_mb, c.memory);
    EXPECT_EQ(s.max_memory_mb, c.max);
    // The text of a failed detection is kept in the state; a detection that works leaves it
    // absent, not empty.
    EXPECT_EQ(s.memory_error, c.limit ? std::nullopt : std::optional(c.limit.error()));
    // Whole lists are compared, so a second save fails as well. The effect must carry the settings
    // after the clamp, which is why it is compared with s.config.
    EXPECT_EQ(test::Harness::all<fx::SaveSettings>(first),
              c.saved ? std::vector{fx::SaveSettings{s.config}} : std::vector<fx::SaveSettings>{});
    EXPECT_TRUE(f.settings.saved.empty()) << "boot writes nothing itself";
}

const std::string kNoMemory = "Не удалось определить объём ОЗУ: нет данных";

// The setting ends up between 2048 and the limit: 16384 with a limit of 8192 becomes 8192, and
// 1024 becomes 2048. When detection fails the limit itself drops to 2048, so a stored 4096 is
// lowered and saved, while a stored 2048 is left alone and needs no save.
INSTANTIATE_TEST_SUITE_P(
    Start, BootMemory,
    ::testing::Values(MemoryCase{"above_the_limit", 16384, std::uint16_t{8192}, 8192, 8192, true},
                      MemoryCase{"within_the_limit", 4096, std::uint16_t{8192}, 4096, 8192, false},
                      MemoryCase{"detection_failing", 4096, err(kNoMemory), 2048, 2048, true},
                      MemoryCase{"detection_failing_at_the_least", 2048, err(kNoMemory), 2048, 2048, false},
                      MemoryCase{"below_the_least", 1024, std::uint16_t{8192}, 2048, 8192, true}),
    [](const auto& info) { return info.param.name; });

// BootMemory shows that boot only asks for the save; here the batch is carried out, and the file
// has to hold the clamped value.
TEST(Boot, AClampedMemoryIsWrittenToTheSettingsFile) {
    test::Harness h;
    auto settings = h.default_settings();
    settings.memory_mb = 16384;
    h.write_settings(settings);
    h.system.memory = std::uint16_t{8192};
    (void)h.settle(h.boot());
    EXPECT_EQ(h.settings_on_disk().memory_mb, 8192);
}

// An absent stored version stands for a first start. just_updated and saved are expected
// separately, since either can be true without the other.
struct VersionCase {
    std::string name;
    std::optional<std::string> stored;
    Strings args;
    bool just_updated;
    bool saved;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class BootVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(BootVersion, RecordsTheVersionAndKnowsAnUpdatedStart) {
    const auto& c = GetParam();
    app::fake::Ports f;
    auto settings = app::fake::Settings::defaults_for_tests();
    settings.last_version = c.stored;
    f.settings.load_result = settings;
    f.system.args = c.args;
    auto [s, first] = Launcher::boot(f.ports());
    EXPECT_EQ(s.just_updated, c.just_updated);
    EXPECT_EQ(s.updated_overlay_visible, c.just_updated);
    // The countdown stays at zero while the notice is hidden, so it never holds a leftover value.
    EXPECT_EQ(s.updated_overlay_countdown, c.just_updated ? 5 : 0);
    EXPECT_EQ(s.config.last_version, "0.1.0");
    EXPECT_EQ(test::Harness::all<fx::SaveSettings>(first),
              c.saved ? std::vector{fx::SaveSettings{s.config}} : std::vector<fx::SaveSettings>{});
    EXPECT_TRUE(f.settings.saved.empty()) << "boot writes nothing itself";
}

// Two things mark an updated start: a stored version that differs, such as 0.0.9 against 0.1.0, or
// the whole argument "--updated". Having no stored version is not a difference, so a first start
// counts as updated only with the option. The save depends on the stored version alone:
// updated_option has 0.1.0 already and writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Start, BootVersion,
    ::testing::Values(VersionCase{"older_version", "0.0.9", {"launcher"}, true, true},
                      VersionCase{"first_start", std::nullopt, {"launcher"}, false, true},
                      VersionCase{"same_version", "0.1.0", {"launcher"}, false, false},
                      VersionCase{"updated_option", "0.1.0", {"launcher", "--updated"}, true, false},
                      VersionCase{"updated_option_on_a_first_start", std::nullopt, {"launcher", "--updated"}, true, true},
                      VersionCase{"updated_only_as_a_whole_argument", "0.1.0", {"launcher", "--updated=1"}, false,
                                  false}),
    [](const auto& info) { return info.param.name; });

// A test's own length for the update-installed notice replaces the 5 s, and only on an updated start.
TEST(Boot, TheUpdatedNoticeCountsDownTheLengthATestAsksFor) {
    for (const bool updated : {true, false}) {
        SCOPED_TRACE(updated ? "updated" : "plain");
        app::fake::Ports f;
        f.settings.load_result = app::fake::Settings::defaults_for_tests();
        f.system.args = updated ? Strings{"launcher", "--updated"} : Strings{"launcher"};
        // Set in both rounds. On the plain start it must have no effect: the notice stays hidden
        // and the countdown is 0, not 200.
        f.system.overlay_seconds = 200;
        auto [s, first] = Launcher::boot(f.ports());
        EXPECT_EQ(s.updated_overlay_visible, updated);
        EXPECT_EQ(s.updated_overlay_countdown, updated ? 200 : 0);
    }
}

TEST(Boot, ARollbackLeavesOneWarningThatLivesLonger) {
    // The second form checks that the option counts only as a whole argument, as "--updated" does.
    for (const Strings& args : {Strings{"launcher", "--rolled-back"}, Strings{"launcher", "--rolled-back=1"}}) {
        SCOPED_TRACE(args[1]);
        test::Harness h;
        h.system.args = args;
        (void)h.boot();
        // Stays bound to the harness's state, so the notice sent further down is visible through
        // it.
        auto& s = h.app();
        if (args[1] != "--rolled-back") {
            EXPECT_TRUE(s.toasts.empty());
            // The counter has not moved, which shows that no notice was added and then removed.
            EXPECT_EQ(s.next_toast_id, 1u);
            continue;
        }
        ASSERT_EQ(s.toasts.size(), 1u);
        // The deadline can be compared exactly because it is reckoned from the harness's clock,
        // which reads the same here as during boot.
        EXPECT_EQ(s.toasts[0],
                  (app::Toast{"Обнаружен сбой обновления: выполнен откат к предыдущей рабочей версии",
                              h.clock.now() + std::chrono::milliseconds(6500), 1, ToastKind::Warning}));
        // Boot's own notice has to advance the counter; otherwise this one would get id 1 too and
        // the two could not be told apart.
        h.send(app::msg::AddToast{"следующий", ToastKind::Info});
        EXPECT_EQ(s.toasts.back().id, 2u);
    }
}

// The whole warning when no copy could be kept, and the start of the longer one that names the
// copy.
const std::string kSettingsReset = "Не удалось загрузить настройки: применены значения по умолчанию";

struct BrokenSettingsCase {
    std::string name;
    std::string file;           // config.toml before the start
    bool copy_blocked = false;  // a folder stands where the copy goes
    bool rolled_back = false;   // started with "--rolled-back"
};
void PrintTo(const BrokenSettingsCase& c, std::ostream* os) { *os << c.name; }

class BrokenSettings : public ::testing::TestWithParam<BrokenSettingsCase> {};

// The defaults replace the player's game folder, back end and client token: a warning says so and names the copy.
TEST_P(BrokenSettings, AreKeptAsideTheDefaultsUsedAndThePlayerWarned) {
    const auto& c = GetParam();
    test::Harness h;
    // The copy lies next to the settings file, with a suffix added to the full file name.
    const fs::path copy = h.data / "config.toml.broken";
    test::write_file(h.data / "config.toml", c.file);
    // A folder under that name makes it impossible to put a file there, which forces the warning
    // without a path.
    if (c.copy_blocked) fs::create_directories(copy);
    if (c.rolled_back) h.system.args.push_back("--rolled-back");
    (void)h.boot();
    const Launcher& s = h.app();
    // The defaults apply to the whole settings, not just to the entry that could not be read: a
    // bad memory value also resets the game folder and the address.
    EXPECT_EQ(s.config.memory_mb, 4096);
    EXPECT_EQ(s.config.game_directory, h.data.path());
    EXPECT_EQ(s.config.api_base_url, config::kProductionApiUrl);

    std::vector<std::tuple<std::uint64_t, std::string, ToastKind>> toasts;
    // The deadlines are left out; this test is about ids, texts and kinds, in the order in which
    // the notices were added.
    for (const auto& t : s.toasts) toasts.emplace_back(t.id, t.text, t.kind);
    const std::string warning =
        c.copy_blocked ? kSettingsReset : kSettingsReset + ", прежний файл сохранён как " + paths::to_utf8(copy);
    std::vector<std::tuple<std::uint64_t, std::string, ToastKind>> expected;
    if (c.rolled_back)
        expected.emplace_back(1, "Обнаружен сбой обновления: выполнен откат к предыдущей рабочей версии",
                              ToastKind::Warning);
    // The size is read before the entry is added, so the warning has id 1 on its own and id 2
    // after the rollback notice.
    expected.emplace_back(expected.size() + 1, warning, ToastKind::Warning);
    EXPECT_EQ(toasts, expected);
    // With the way blocked the path is still a folder, so there is no text to compare. Otherwise
    // the copy must match the player's file exactly, so that the old values can be recovered.
    if (!c.copy_blocked) {
        EXPECT_EQ(test::read_file(copy), c.file);
    }
}

// Three ways for a file to fail: a value of the wrong type, a value of the right type that is not
// accepted because the folder is relative, and text that is not valid TOML, with an array left
// open. They all end in the same warning.
INSTANTIATE_TEST_SUITE_P(
    Boot, BrokenSettings,
    ::testing::Values(BrokenSettingsCase{"unreadable_value", "memory_mb = \"a lot\"\n"},
                      BrokenSettingsCase{"relative_game_folder", "game_directory = \"Games\"\n"},
                      BrokenSettingsCase{"after_the_rollback_notice", "memory_mb = [\n", false, true},
                      BrokenSettingsCase{"no_copy_could_be_kept", "memory_mb = [\n", true}),
    [](const auto& info) { return info.param.name; });

TEST(Boot, RecentServersFromDiskOrAnEmptyListWithAWarning) {
    test::Harness h;
    h.recent_servers.result = recent_servers::RecentServers{{"alpha", "beta"}};
    (void)h.boot();
    EXPECT_EQ(h.app().recent_servers.slugs, (Strings{"alpha", "beta"}));

    // A second harness, because the list is read during boot and the first one has already
    // started.
    test::Harness broken;
    broken.recent_servers.result = err(config::IoError::general("нет доступа"));
    // Has to exist before boot, as the warning is logged during it. The failure does not stop the
    // start: the history is empty and the log names the reason.
    test::LogCapture logs;
    (void)broken.boot();
    EXPECT_TRUE(broken.app().recent_servers.slugs.empty());
    EXPECT_TRUE(logs.contains("WARN Не удалось загрузить историю серверов: нет доступа")) << logs.text();
}

TEST(Boot, TheFirstAnswersArriveAsMessages) {
    test::Harness h;
    // Unlike boot alone, this also runs the tasks that the answers lead to, until none are left.
    h.run_until_idle(h.boot());
    // The window id leads to the scale factor, which rebuilds the logos for it.
    EXPECT_EQ(h.app().window_id, h.window.id);
    EXPECT_EQ(h.app().logos.scale_factor, h.window.scale_factor);
    // Only the kinds of the messages are compared, by their index in the variant, in order of
    // arrival. The first five answer the batch itself; the scale factor and the logos follow from
    // the window id. No session is stored, so no sign-in answer is among them.
    std::vector<std::size_t> tags;
    for (const auto& m : h.delivered) tags.push_back(m.index());
    // A first start: the version is recorded first.
    EXPECT_EQ(tags, (std::vector<std::size_t>{app::tag_of<app::msg::SettingsSaved>, app::tag_of<app::msg::ServersLoaded>,
                                              app::tag_of<app::msg::NewsLoaded>,
                                              app::tag_of<app::msg::UpdateCheckFinished>,
                                              app::tag_of<app::msg::WindowIdReceived>,
                                              app::tag_of<app::msg::WindowScaleFactorChanged>,
                                              app::tag_of<app::msg::LogosLoaded>}));
    EXPECT_EQ(h.settings_on_disk().last_version, "0.1.0");
}

}  // namespace
}  // namespace qm
