// The choices of the root view and its overlays, as plain functions of the state or of one value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "app/harness.hpp"
#include "app/views/rules.hpp"

namespace qm {
namespace {

using app::OverlayKind;

// NaN compares unequal even to itself and fails every ordered comparison, so range checks can let
// it through. The tables below pin the ordinary value it must turn into.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();


// One row of the choice table: `set` switches flags on a fresh launcher and `want` is the overlay
// that must come out. `name` is a view that copies nothing, so it needs a literal or other text
// that outlives the registered cases.
struct OverlayCase {
    std::string_view name;
    std::function<void(app::Launcher&)> set;
    OverlayKind want;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of its type;
// without it a failure would dump the row's raw bytes.
void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayChoice : public ::testing::TestWithParam<OverlayCase> {};

// The harness is built inside the body, so flags set by one row cannot leak into the next.
TEST_P(OverlayChoice, FirstConditionThatHoldsWins) {
    test::Harness h;
    GetParam().set(h.app());
    const OverlayKind kind = app::overlay_kind(h.app());
    EXPECT_EQ(kind, GetParam().want);
    // Every overlay but the busy preloader lies over a click guard.
    EXPECT_EQ(app::has_click_guard(kind), kind != OverlayKind::None && kind != OverlayKind::BusyPreloader);
}

// A row that sets flags of two overlays pins which of them is tested first, so a new overlay needs
// a row that also sets its neighbour's flag. The row names contain spaces, which gtest does not
// accept in test names; they are shown through PrintTo and the cases are numbered instead.
INSTANTIATE_TEST_SUITE_P(
    RootView, OverlayChoice,
    ::testing::Values(
        OverlayCase{"nothing set", [](app::Launcher&) {}, OverlayKind::None},
        OverlayCase{"offline beats every other flag",
                    [](app::Launcher& s) {
                        // All these are on at once, so the row fails if any of them is tested
                        // before `offline`.
                        s.offline = s.update_in_progress = s.migrating = s.updated_overlay_visible = true;
                        s.welcome_overlay_visible = s.debug_console_open = s.launching = s.login_in_progress = true;
                        s.crash_report = app::CrashReportInfo{};
                    },
                    OverlayKind::ConnectionError},
        OverlayCase{"a download shows the modal even when put off",
                    [](app::Launcher& s) { s.update_in_progress = s.update_dismissed = true; }, OverlayKind::UpdateModal},
        OverlayCase{"a found update not put off", [](app::Launcher& s) { s.update_info = app::UpdateInfo{}; },
                    OverlayKind::UpdateModal},
        OverlayCase{"a put-off update leaves the next condition to decide",
                    [](app::Launcher& s) {
                        // The put-off update must fall through to the later conditions, not end
                        // the choice with None; `migrating` is set to make that visible. A
                        // download in progress ignores `update_dismissed`, as the earlier row
                        // shows.
                        s.update_info = app::UpdateInfo{};
                        s.update_dismissed = s.migrating = true;
                    },
                    OverlayKind::Migration},
        OverlayCase{"the notice before the welcome",
                    [](app::Launcher& s) { s.updated_overlay_visible = s.welcome_overlay_visible = true; },
                    OverlayKind::UpdatedNotice},
        OverlayCase{"the welcome over a sign-in still marked busy",
                    [](app::Launcher& s) { s.welcome_overlay_visible = s.login_in_progress = true; }, OverlayKind::Welcome},
        OverlayCase{"the console before the launch",
                    [](app::Launcher& s) { s.debug_console_open = s.launching = true; }, OverlayKind::DebugConsole},
        OverlayCase{"a crash report waits for the launch to end",
                    [](app::Launcher& s) {
                        // Both conditions hold here and the launch wins; the next row has the
                        // report alone and gets its overlay.
                        s.launching = true;
                        s.crash_report = app::CrashReportInfo{};
                    },
                    OverlayKind::Launch},
        OverlayCase{"a crash report", [](app::Launcher& s) { s.crash_report = app::CrashReportInfo{}; },
                    OverlayKind::CrashReport},
        OverlayCase{"a cancelled launch still ending keeps the launch overlay",
                    [](app::Launcher& s) {
                        // `launching` is not set: an attempt that is both open and cancelled
                        // counts as a launch by itself. Either flag alone gives None, as two rows
                        // below check.
                        s.launch_attempt_open = s.launch_attempt_cancelled = true;
                        s.crash_report = app::CrashReportInfo{};
                    },
                    OverlayKind::Launch},
        OverlayCase{"the console before a cancelled launch still ending",
                    [](app::Launcher& s) { s.debug_console_open = s.launch_attempt_open = s.launch_attempt_cancelled = true; },
                    OverlayKind::DebugConsole},
        OverlayCase{"a cancelled launch that has ended", [](app::Launcher& s) { s.launch_attempt_cancelled = true; },
                    OverlayKind::None},
        OverlayCase{"an attempt still open but not cancelled (its game runs)",
                    [](app::Launcher& s) { s.launch_attempt_open = true; }, OverlayKind::None},
        OverlayCase{"a sign-in", [](app::Launcher& s) { s.login_in_progress = true; }, OverlayKind::BusyPreloader},
        OverlayCase{"a server's details", [](app::Launcher& s) { s.server_detail_loading = true; },
                    OverlayKind::BusyPreloader}));

// `restoring_session` is written before each of the first two checks, so they do not depend on the
// harness's starting value.
TEST(BaseScreen, ProfileThenRestoringThenSignIn) {
    test::Harness h;
    app::Launcher& s = h.app();
    s.restoring_session = false;
    EXPECT_EQ(app::base_screen(s), app::BaseScreen::SignIn);
    s.restoring_session = true;
    EXPECT_EQ(app::base_screen(s), app::BaseScreen::Splash);
    // A signed-in player whose session is still marked as being restored sees the shell.
    s.profile = api::Profile{.id = "1", .name = "Steve"};
    // `restoring_session` is still true from the step above, so this fails if it is tested before
    // the profile.
    EXPECT_EQ(app::base_screen(s), app::BaseScreen::Shell);
}

struct FillCase {
    float progress;
    float want;
};
void PrintTo(const FillCase& c, std::ostream* os) { *os << "progress " << c.progress; }
class LaunchFill : public ::testing::TestWithParam<FillCase> {};
TEST_P(LaunchFill, FollowsThePercentageWithinItsBounds) {
    EXPECT_FLOAT_EQ(app::launch_fill_width(GetParam().progress), GetParam().want);
}
// The width is progress × 360, held within 4..360: 0.005 gives 1.8 and is raised to 4, 2 gives 720
// and is cut to 360. Infinity yields 4 and not 360, so a clamp alone is not enough: non-finite
// progress counts as none.
INSTANTIATE_TEST_SUITE_P(LaunchOverlay, LaunchFill,
                         ::testing::Values(FillCase{0, 4}, FillCase{0.005f, 4}, FillCase{0.5f, 180}, FillCase{1, 360},
                                           FillCase{2, 360}, FillCase{-1, 4}, FillCase{kNaN, 4},
                                           FillCase{std::numeric_limits<float>::infinity(), 4}));

TEST(LaunchTitle, NamesTheSelectedRowOrMinecraft) {
    test::Harness h;
    app::Launcher& s = h.app();
    s.servers = {app::ServerDisplay{.slug = "sky", .name = "Skyward"}};
    s.selected_server = 0;
    EXPECT_EQ(app::launch_title(s), "Запуск сборки Skyward");
    // Index 1 is one past the only row, and below index 0 points into an empty list; both must
    // reach the fallback name without reading the list.
    s.selected_server = 1;
    EXPECT_EQ(app::launch_title(s), "Запуск сборки Minecraft");
    s.servers.clear();
    s.selected_server = 0;
    EXPECT_EQ(app::launch_title(s), "Запуск сборки Minecraft");
}

TEST(LaunchStatusLine, ThePipelinesStatusOrThatACancelledLaunchIsEnding) {
    test::Harness h;
    app::Launcher& s = h.app();
    s.launching = true;
    s.launch_status = "Синхронизация файлов…";
    EXPECT_EQ(app::launch_status_line(s), "Синхронизация файлов…");
    s.launching = false;
    s.launch_status.clear();
    s.launch_attempt_open = s.launch_attempt_cancelled = true;
    EXPECT_EQ(app::launch_status_line(s), "Отмена запуска: завершается текущий этап…");
    // The cancelled flag stays set, so the ending text must depend on the attempt being open as
    // well.
    s.launch_attempt_open = false;
    EXPECT_EQ(app::launch_status_line(s), "");
}

TEST(BusyStatus, StatusTextFirstThenWhatIsLoading) {
    test::Harness h;
    app::Launcher& s = h.app();
    // Any status text would hide both fallback texts, so it is cleared first.
    s.status_message.clear();
    s.server_detail_loading = false;
    EXPECT_EQ(app::busy_status(s), "Связь с сервером QuillMarsh...");
    s.server_detail_loading = true;
    EXPECT_EQ(app::busy_status(s), "Загрузка данных сервера...");
    // `server_detail_loading` is still true here, which shows that the status text wins over it.
    s.status_message = "Подключаемся к QuillMarsh…";
    EXPECT_EQ(app::busy_status(s), "Подключаемся к QuillMarsh…");
}

struct LabelCase {
    std::string_view name;
    std::string file;
    std::string want;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
class MigrationLabel : public ::testing::TestWithParam<LabelCase> {};
TEST_P(MigrationLabel, ShowsWholeCharactersOfTheTail) {
    EXPECT_EQ(app::migration_file_label(GetParam().file), GetParam().want);
}
// Lengths are in bytes: up to 46 stay whole, longer names become "..." plus at most the last 43.
// The third name has 54 bytes, so the cut at 54 − 43 = 11 lands inside "ж" (bytes 10 and 11) and
// moves to 12, leaving 42. The last has 55, so the cut at 12 is already the start of the second
// "ж" and all 43 stay.
INSTANTIATE_TEST_SUITE_P(
    MigrationOverlay, MigrationLabel,
    ::testing::Values(LabelCase{"46 bytes whole", std::string(46, 'a'), std::string(46, 'a')},
                      LabelCase{"47 bytes cut", "0123" + std::string(43, 'b'), "..." + std::string(43, 'b')},
                      // "ж" is two bytes: 43 bytes before the end falls on its second byte, so the cut moves on.
                      LabelCase{"cut inside a character", std::string(10, 'x') + "ж" + std::string(42, 'c'),
                                "..." + std::string(42, 'c')},
                      LabelCase{"cut on a character's start", std::string(10, 'x') + "жж" + std::string(41, 'c'),
                                "...ж" + std::string(41, 'c')}));

// An empty optional means no progress has arrived yet; each function must answer without reading
// it.
TEST(MigrationTexts, WaitingTextsBeforeTheFirstEvent) {
    EXPECT_EQ(app::migration_status_label(std::nullopt), "Подготовка к переносу...");
    EXPECT_EQ(app::migration_percentage(std::nullopt), "0%");
    EXPECT_EQ(app::migration_count_line(std::nullopt), "Сканирование файлов...");
    EXPECT_EQ(app::migration_bar_shares(std::nullopt), (app::BarShares{0, 1000}));
}

// A megabyte is 1024 × 1024 bytes here: 1572864 / 1048576 = 1.5.
TEST(MigrationTexts, CountLineInMegabytesWithOneDecimal) {
    migration::Progress p{.current_file = "a.jar", .copied_files = 3, .total_files = 10, .copied_bytes = 1572864,
                          .total_bytes = 10485760, .fraction = 0.3f};
    EXPECT_EQ(app::migration_count_line(p), "3 из 10 файлов • 1.5 / 10.0 МБ");
    EXPECT_EQ(app::migration_status_label(p), "a.jar");
}

// `shares` splits the bar into filled and remaining parts that add up to 1000.
struct ShareCase {
    float fraction;
    std::string percentage;
    app::BarShares shares;
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << "fraction " << c.fraction; }
class MigrationShares : public ::testing::TestWithParam<ShareCase> {};
// Only the fraction is given, so neither result may be derived from the file or byte counts.
TEST_P(MigrationShares, PercentageAndBar) {
    const migration::Progress p{.fraction = GetParam().fraction};
    EXPECT_EQ(app::migration_percentage(p), GetParam().percentage);
    EXPECT_EQ(app::migration_bar_shares(p), GetParam().shares);
}
// Both results are truncated, not rounded: 0.0019 gives 0.19 % and 1.9 shares, shown as 0% and 1.
// A negative fraction keeps its sign in the text while the bar stops at 0. NaN has to be caught
// before the conversion to an integer, which is undefined for it.
INSTANTIATE_TEST_SUITE_P(MigrationOverlay, MigrationShares,
                         ::testing::Values(ShareCase{0, "0%", {0, 1000}}, ShareCase{0.5f, "50%", {500, 500}},
                                           ShareCase{1, "100%", {1000, 0}}, ShareCase{0.0019f, "0%", {1, 999}},
                                           ShareCase{-0.2f, "-20%", {0, 1000}}, ShareCase{kNaN, "0%", {0, 1000}}));

// Upper-casing works on a whole character, not a byte, and may lengthen it: "ß" becomes "SS", and
// "ё" takes two bytes in UTF-8. An empty name has no first character and gives "?".
TEST(WelcomeInitial, FullUpperCaseOfTheFirstCharacter) {
    EXPECT_EQ(app::welcome_initial("steve"), "S");
    EXPECT_EQ(app::welcome_initial("ßeta"), "SS");
    EXPECT_EQ(app::welcome_initial("ёжик"), "Ё");
    EXPECT_EQ(app::welcome_initial(""), "?");
}

// The card is 520 high: (720 − 520) / 2 = 100, while (600 − 520) / 2 = 40 is raised to 48.
TEST(AuthCardTop, CentredButNeverAbove48) {
    EXPECT_FLOAT_EQ(app::auth_card_top(720), 100);
    EXPECT_FLOAT_EQ(app::auth_card_top(600), 48);
}

}  // namespace
}  // namespace qm
