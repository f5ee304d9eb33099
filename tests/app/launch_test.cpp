// The launch on the harness: the refusals in their order, the token refresh before a launch and its answers,
// the memory rules, the pipeline's parameters, each pipeline event, the cancel, the stop, the game timer, and
// the numbered attempts that keep a cancelled launch from driving the next one.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/harness.hpp"
#include "app/views/rules.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace msg = app::msg;
namespace fx = app::fx;
using app::ToastKind;
using runner::LaunchEvent;

// Expected in two places: when Play finds no profile, and when the player is signed in but neither
// a refresh token nor an access token can be found. Both paths also switch to the sign-in tab.
const std::string kSignInFirst = "Необходимо войти в учетную запись перед запуском";
// Expected while a launch is running and also while a cancelled attempt is not over yet, when
// launching is already false but launch_attempt_open is still true.
const std::string kAlreadyLaunching = "Запуск сборки уже выполняется";

// The default minimum of 4 GB equals the 4096 MB setting that sign_in() makes, so a default row
// launches with 4096 MB and meets no memory rule by accident. A test about memory overrides the
// minimum.
app::ServerDisplay row(std::string slug, std::string name, std::int32_t minimum_gb = 4,
                       std::optional<std::int32_t> recommended_gb = std::nullopt) {
    app::ServerDisplay r;
    r.slug = std::move(slug);
    r.name = std::move(name);
    r.minecraft_version = "1.20.1";
    r.minimum_ram_gb = minimum_gb;
    r.recommended_ram_gb = recommended_gb;
    return r;
}

// The profile and the client token differ from what sign_in() puts in place, so a check can tell
// whether the launcher took them from the answer or kept what it held.
api::AuthResponse auth(std::string access, std::string refresh) {
    api::AuthResponse a;
    a.access_token = std::move(access);
    a.refresh_token = std::move(refresh);
    a.client_token = "fresh-client-token";
    a.profile = {"uuid-2", "Alex"};
    return a;
}

// A signed-in player with two rows, "alpha" selected, 16 GB allowed and the memory setting at 4096.
void sign_in(test::Harness& h) {
    // The fields are written straight into the launcher and no sign-in message runs: nothing
    // reaches the session store or the settings on disk. A test that needs a remembered session
    // calls store_session() as well.
    auto& s = h.app();
    s.profile = api::Profile{"uuid-1", "Steve"};
    s.access_token = "held-access";
    s.refresh_token = "held-refresh";
    s.servers = {row("alpha", "Alpha"), row("beta", "Beta")};
    s.selected_server = 0;
    s.max_memory_mb = 16384;
    s.config.memory_mb = 4096;
}

// Keeps the order and the count, so comparing with a full list also fails on an extra toast. The
// other fields of a toast are left out of the comparison.
std::vector<std::pair<std::string, ToastKind>> toasts(const app::Launcher& s) {
    std::vector<std::pair<std::string, ToastKind>> out;
    for (const auto& t : s.toasts) out.emplace_back(t.text, t.kind);
    return out;
}

using Toasts = std::vector<std::pair<std::string, ToastKind>>;

// Play through the access token alone: the pipeline effect of the attempt.
fx::LaunchPipeline launch_now(test::Harness& h) {
    // With no refresh token held, Play reads the remembered session first; that read must find
    // nothing, or a refresh would come instead of the pipeline. send_settled carries out the local
    // reads on the way. The caller must have signed in and must not have stored a session. On a
    // fresh harness the result is attempt 1, which the event helpers below take as their default.
    h.app().refresh_token.reset();
    return h.only<fx::LaunchPipeline>(h.send_settled(msg::Play{}));
}

// Sends without settling, so the returned task is just what the launcher asked for. Pass another
// attempt number to play a message that is stale or belongs to a later launch.
app::Task event(test::Harness& h, LaunchEvent::Status e, std::uint64_t attempt = 1) {
    return h.send(msg::LaunchPipelineEvent{LaunchEvent{std::move(e)}, attempt});
}
app::Task sync(test::Harness& h, std::string text, std::uint64_t done, std::uint64_t total, std::uint64_t attempt = 1) {
    return h.send(msg::LaunchPipelineEvent{LaunchEvent{LaunchEvent::SyncProgress{{std::move(text), done, total}}}, attempt});
}
// The game's start and end, with the tray icon's show and hide done as their jobs do them.
app::Message started_event(std::uint32_t pid = 4242, std::uint64_t attempt = 1) {
    // Kept apart from started() so that a test can send it unsettled and look at the effect it
    // causes before anything carries it out, as the test of a game started by a cancelled attempt
    // does.
    return msg::LaunchPipelineEvent{LaunchEvent{LaunchEvent::Started{"Alpha", "alpha", pid}}, attempt};
}
app::Task started(test::Harness& h, std::uint32_t pid = 4242, std::uint64_t attempt = 1) {
    return h.send_settled(started_event(pid, attempt));
}
app::Task exited(test::Harness& h, runner::ProcessExitInfo info, std::uint64_t attempt = 1) {
    return h.send_settled(msg::LaunchPipelineEvent{LaunchEvent{LaunchEvent::Exited{std::move(info)}}, attempt});
}
app::Task failed(test::Harness& h, std::string text, std::uint64_t attempt = 1) {
    return h.send(msg::LaunchPipelineEvent{LaunchEvent{LaunchEvent::Failed{std::move(text)}}, attempt});
}

// ---- refusals ----

struct RefusalCase {
    std::string name;
    // Runs on the signed-in state just before Play. Several cases set up two or three reasons at
    // once, and the expected toast then shows which one is checked first.
    std::function<void(app::Launcher&)> arrange;
    Toasts toasts;
    bool to_sign_in = false;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LaunchRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LaunchRefusals, RefuseWithTheFirstReasonThatHolds) {
    const auto& c = GetParam();
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    // Set explicitly so that a move to the sign-in tab is visible, and so is a refusal that
    // wrongly moves away from the dashboard.
    s.current_tab = app::Tab::Dashboard;
    c.arrange(s);
    // Taken after arrange(), because some cases set the flag themselves: a refusal must leave a
    // launch that is already running marked as running, and must not mark a new one.
    const bool launching_before = s.launching;

    auto task = h.send(msg::Play{});

    EXPECT_TRUE(task.is_none()) << task;
    EXPECT_EQ(toasts(s), c.toasts);
    EXPECT_EQ(s.current_tab, c.to_sign_in ? app::Tab::Auth : app::Tab::Dashboard);
    EXPECT_EQ(s.launching, launching_before);
}

// The fields are the server's name, the start time, the elapsed seconds and the process id. The
// refusals depend on a game being present, not on these values.
const app::RunningGame kGame{"Alpha", {}, 0, 77};

// The order under test is: no profile, a running game, a launch in progress, an earlier attempt
// still open, the folder move, then no valid row. For example, the case of the moved folder also
// clears the rows, yet the move is what gets reported. The last case selects index 2 where the two
// rows have indices 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    InOrder, LaunchRefusals,
    ::testing::Values(
        RefusalCase{"signed_out_even_while_a_game_runs",
                    [](app::Launcher& s) { s.profile.reset(); s.running_game = kGame; s.launching = true; },
                    {{kSignInFirst, ToastKind::Warning}}, true},
        RefusalCase{"game_running_before_launching",
                    [](app::Launcher& s) { s.running_game = kGame; s.launching = true; },
                    {{"Игра уже запущена! Закройте предыдущий сеанс перед новым запуском", ToastKind::Warning}}},
        RefusalCase{"launching_before_the_move", [](app::Launcher& s) { s.launching = true; s.migrating = true; },
                    {{kAlreadyLaunching, ToastKind::Info}}},
        RefusalCase{"earlier_attempt_not_over", [](app::Launcher& s) { s.launch_attempt = 3; s.launch_attempt_open = true; },
                    {{kAlreadyLaunching, ToastKind::Info}}},
        RefusalCase{"game_folder_being_moved", [](app::Launcher& s) { s.migrating = true; s.servers.clear(); },
                    {{"Запуск невозможен во время переноса файлов игры", ToastKind::Warning}}},
        RefusalCase{"selection_beyond_the_rows", [](app::Launcher& s) { s.selected_server = 2; },
                    {{"Список серверов еще не загружен", ToastKind::Warning}}}),
    [](const auto& info) { return info.param.name; });

// Index 1 is within the two rows and becomes the selection. Index 9 is not, so the selection stays
// at 1 and "beta" is launched again instead of the request being refused.
TEST(PlayServer, SelectsARowInRangeAndKeepsTheSelectionOtherwise) {
    test::Harness h;
    sign_in(h);
    h.app().refresh_token.reset();
    auto first = h.only<fx::LaunchPipeline>(h.send_settled(msg::PlayServer{1}));
    EXPECT_EQ(h.app().selected_server, 1u);
    EXPECT_EQ(first.params.server_slug, "beta");
    (void)h.send(msg::LaunchStreamEnded{first.attempt});
    (void)h.send(msg::CancelLaunch{});

    // A new Play is refused while either launching or launch_attempt_open is set, so the first
    // attempt's stream is ended and the launch cancelled before this one.
    auto second = h.only<fx::LaunchPipeline>(h.send_settled(msg::PlayServer{9}));
    EXPECT_EQ(h.app().selected_server, 1u);
    EXPECT_EQ(second.params.server_slug, "beta");
}

// ---- where the refresh token comes from ----

struct TokenCase {
    std::string name;
    // The three inputs are separate places: a refresh token in memory, a session in the store, and
    // an access token in memory. The launcher looks at them in that order.
    bool held_refresh = false;
    bool stored_session = false;
    bool held_access = false;
    std::string refreshes_with;  // empty: no refresh
    // Read by the test when refreshes_with is empty. If this is false as well, the case expects
    // the player to be sent to sign in.
    bool pipeline = false;
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class LaunchTokens : public ::testing::TestWithParam<TokenCase> {};

// A refresh token from memory or from the store leads to a refresh, an access token alone leads
// straight to the pipeline, and with neither the attempt is undone and the sign-in tab opens.
TEST_P(LaunchTokens, RefreshPipelineOrSignIn) {
    const auto& c = GetParam();
    test::Harness h;
    if (c.stored_session) h.store_session("Steve", "stored-refresh");
    sign_in(h);
    auto& s = h.app();
    // Ends in a slash on purpose: the refresh effect below is expected to carry the address
    // without it.
    s.config.api_base_url = "https://api.example.test/api/";
    s.config.client_token = "settings-client";
    if (!c.held_refresh) s.refresh_token.reset();
    if (!c.held_access) s.access_token.reset();

    // Sent without settling so that the read of the session can be seen as an effect of its own
    // before the harness answers it.
    auto task = h.send(msg::Play{});
    if (!c.held_refresh) {
        // Without a token held the remembered session is read for one first; the attempt waits for it.
        EXPECT_EQ(task, app::Task::effect(fx::LoadSession{msg::SessionFor::Launch, 1}));
        EXPECT_TRUE(s.launching);
        EXPECT_TRUE(s.launch_attempt_open);
        // Carries out the read and feeds its answer back. From here the task is what the launcher
        // decided with that answer, the same position a held refresh token reaches at once.
        task = h.settle(std::move(task));
    }

    // The read of the session belongs to the attempt that Play opened, so the number has gone up
    // once whichever way the token was found.
    EXPECT_EQ(s.launch_attempt, 1u);
    if (!c.refreshes_with.empty()) {
        // The whole effect is compared. The session number is left out of the expected value and
        // so has to equal its default, because sign_in() starts no numbered session.
        EXPECT_EQ(h.only<fx::RefreshForLaunch>(task),
                  (fx::RefreshForLaunch{"https://api.example.test/api", c.refreshes_with, "settings-client", 1}));
        EXPECT_TRUE(s.launching);
        EXPECT_EQ(s.launch_status, "Обновление сессии авторизации…");
        // Lies below the 0.04 with which the pipeline's start sets the bar, so going on from the
        // refresh to the pipeline moves the bar forward.
        EXPECT_FLOAT_EQ(s.launch_progress, 0.02f);
    } else if (c.pipeline) {
        EXPECT_EQ(h.only<fx::LaunchPipeline>(task).params.access_token, "held-access");
        EXPECT_EQ(h.count<fx::RefreshForLaunch>(task), 0u);
        EXPECT_TRUE(s.launching);
    } else {
        // launching and the open attempt were set while the session was being read, so this
        // refusal has to take them back. If either stayed set, every later Play would be refused.
        EXPECT_TRUE(task.is_none()) << task;
        EXPECT_FALSE(s.launching);
        EXPECT_EQ(s.launch_status, "");
        EXPECT_FALSE(s.launch_attempt_open);
        EXPECT_EQ(s.current_tab, app::Tab::Auth);
        EXPECT_EQ(toasts(s), (Toasts{{kSignInFirst, ToastKind::Warning}}));
    }
}

// The held and the stored token have different texts, so the first case proves which one wins. The
// second holds no access token either: a stored refresh token is enough to start.
INSTANTIATE_TEST_SUITE_P(
    Sources, LaunchTokens,
    ::testing::Values(TokenCase{"held_wins_over_stored", true, true, true, "held-refresh"},
                      TokenCase{"stored_when_none_held", false, true, false, "stored-refresh"},
                      TokenCase{"access_token_alone_starts_the_pipeline", false, false, true, "", true},
                      TokenCase{"neither_sends_to_sign_in", false, false, false}),
    [](const auto& info) { return info.param.name; });

// ---- the refresh's answer ----

struct AnswerCase {
    // The defaults describe a connection error answering a launch that holds an access token and
    // was not cancelled. The cases below name only what differs from that.
    std::string name;
    Result<api::AuthResponse, api::ApiError> answer = err(api::ApiError::connection());
    bool held_access = true;
    // The cancel is sent after the refresh has been asked for and before its answer arrives.
    bool cancelled_meanwhile = false;
    bool remember = true;
    std::string pipeline_token;  // empty: no pipeline
    // The warning goes to the log, not to a toast. It is expected just where the launch goes on
    // with the old access token because the server could not be reached.
    bool warned = false;
    bool signed_out = false;
    Toasts toasts;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class LaunchRefreshAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(LaunchRefreshAnswer, StoresTokensAndGoesOnOrStops) {
    const auto& c = GetParam();
    test::LogCapture logs;
    test::Harness h;
    // The stored token differs from the one held in memory and from the one in the answer, so a
    // store that was not renewed shows up in the last checks.
    h.store_session("Steve", "old-refresh");
    sign_in(h);
    auto& s = h.app();
    s.remember_me = c.remember;
    if (!c.held_access) s.access_token.reset();
    // The effect is taken out and held back instead of being settled, which leaves room for a
    // cancel before the answer is given by hand.
    auto refresh = h.only<fx::RefreshForLaunch>(h.send(msg::Play{}));
    if (c.cancelled_meanwhile) (void)h.send(msg::CancelLaunch{});
    // Drops the toast of the cancel, so the list at the end holds what the answer itself caused.
    s.toasts.clear();

    // The task is inspected before it is settled: the writes show here as effects, and their
    // results on the disk and in the session store are checked further down.
    auto task = h.answer(refresh, c.answer);
    if (c.answer) {
        // The client token and the session are written, in that order, before the pipeline goes on.
        EXPECT_EQ(h.all<fx::SaveSettings>(task), std::vector{fx::SaveSettings{s.config}});
        // The second field is true when remember-me is off. The session stored earlier is still
        // replaced in that case, as the check of the store below shows.
        EXPECT_EQ(h.all<fx::SaveSession>(task), (std::vector{fx::SaveSession{*c.answer, !c.remember}}));
    } else {
        EXPECT_EQ(h.count<fx::SaveSettings>(task) + h.count<fx::SaveSession>(task), 0u) << task;
    }
    // A rejection clears the remembered session, while a connection error must not: an unreachable
    // server says nothing about whether the token is still good.
    EXPECT_EQ(h.count<fx::ClearSession>(task), c.signed_out ? 1u : 0u) << task;
    // Carries out the writes and the local read of the server's settings. The pipeline effect
    // appears after those, so counting it any earlier would prove nothing.
    task = h.settle(std::move(task));

    if (c.pipeline_token.empty()) {
        EXPECT_EQ(h.count<fx::LaunchPipeline>(task), 0u) << task;
        EXPECT_FALSE(s.launching);
        EXPECT_FALSE(s.launch_attempt_open) << "the attempt is over: a new Play may start";
    } else {
        EXPECT_EQ(h.only<fx::LaunchPipeline>(task).params.access_token, c.pipeline_token);
        EXPECT_TRUE(s.launching);
        EXPECT_TRUE(s.launch_attempt_open);
    }
    // This holds after a cancel too. The answer replaces the refresh token, so dropping it because
    // the launch was cancelled would leave the player with a token that is already spent.
    if (c.answer) {
        EXPECT_EQ(s.profile, c.answer->profile);
        EXPECT_EQ(s.access_token, c.answer->access_token);
        EXPECT_EQ(s.refresh_token, c.answer->refresh_token);
        EXPECT_EQ(h.settings_on_disk().client_token, "fresh-client-token");
        auto stored = h.sessions.load();
        // Two layers: the read itself can fail, and a read that succeeds can still find no
        // session. Both must be ruled out before the token is looked at.
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->refresh_token, c.answer->refresh_token) << "a stored session is renewed";
    }
    // Compared with the flag in both directions, so a warning that is missing and one that should
    // not be there both fail the test.
    EXPECT_EQ(logs.contains("Не удалось связаться с сервером для обновления токена перед запуском, используем "
                            "сохраненный токен"),
              c.warned);
    if (c.signed_out) {
        EXPECT_FALSE(s.profile);
        EXPECT_FALSE(s.access_token);
        EXPECT_FALSE(s.refresh_token);
        EXPECT_EQ(s.current_tab, app::Tab::Auth);
        // The status message holds the server's own text, while the toast for the same rejection
        // puts a prefix in front of it.
        EXPECT_EQ(s.status_message, "Токен отозван");
        auto stored = h.sessions.load();
        ASSERT_TRUE(stored);
        EXPECT_FALSE(*stored);
    }
    EXPECT_EQ(toasts(s), c.toasts);
}

// The outcome of a connection error depends on what is left: with an access token the launch goes
// on with it, without one it stops with a toast, and after a cancel it ends with neither a toast
// nor a warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchRefreshAnswer,
    ::testing::Values(
        AnswerCase{.name = "success_goes_on_with_the_new_token", .answer = auth("new-access", "new-refresh"),
                   .pipeline_token = "new-access"},
        AnswerCase{.name = "success_saves_a_stored_session_without_remember_me",
                   .answer = auth("new-access", "new-refresh"), .remember = false, .pipeline_token = "new-access"},
        AnswerCase{.name = "connection_error_goes_on_with_the_held_token", .pipeline_token = "held-access",
                   .warned = true},
        AnswerCase{.name = "connection_error_without_a_token_stops", .held_access = false,
                   .toasts = {{"Ошибка соединения с сервером авторизации", ToastKind::Error}}},
        AnswerCase{.name = "rejection_signs_out", .answer = err(api::ApiError::rejected("Токен отозван")),
                   .signed_out = true, .toasts = {{"Ошибка авторизации: Токен отозван", ToastKind::Error}}},
        AnswerCase{.name = "success_after_a_cancel_stores_but_starts_nothing",
                   .answer = auth("new-access", "new-refresh"), .cancelled_meanwhile = true},
        AnswerCase{.name = "connection_error_after_a_cancel_starts_nothing", .cancelled_meanwhile = true}),
    [](const auto& info) { return info.param.name; });

// ---- memory and the pipeline's parameters ----

struct MemoryCase {
    std::string name;
    // Gigabytes here, as a row stores them, but megabytes in the three fields below; 4 GB is
    // compared as 4096.
    std::int32_t minimum_gb = 4;
    std::uint16_t setting_mb = 4096;
    std::uint16_t max_mb = 16384;
    std::uint16_t launches_with = 0;  // 0: refused
    std::string toast;
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class LaunchMemory : public ::testing::TestWithParam<MemoryCase> {};

// The launch takes the player's setting, raised to the row's minimum and cut to the limit. It is
// refused when the minimum alone is above the limit.
TEST_P(LaunchMemory, RefusesWhatDoesNotFit) {
    const auto& c = GetParam();
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    s.refresh_token.reset();
    s.servers[0].minimum_ram_gb = c.minimum_gb;
    s.config.memory_mb = c.setting_mb;
    s.max_memory_mb = c.max_mb;

    auto task = h.send_settled(msg::Play{});

    if (c.launches_with) {
        EXPECT_EQ(h.only<fx::LaunchPipeline>(task).params.memory_mb, c.launches_with);
        EXPECT_TRUE(s.toasts.empty());
    } else {
        EXPECT_TRUE(task.is_none()) << task;
        EXPECT_FALSE(s.launching);
        // By the time the memory is checked Play has already marked the launch as running, so the
        // refusal must clear both the flag and the status line.
        EXPECT_EQ(s.launch_status, "");
        EXPECT_EQ(toasts(s), (Toasts{{c.toast, ToastKind::Error}}));
    }
}

// A minimum of 1 GB counts as 2, so a setting of 1024 launches with 2048, even when the limit is
// exactly 2048. A minimum of 8 GB is 8192 MB, above the limit of 6144, which the toast shows as
// 6144 / 1024 = 6.0. A setting of 3000 rises to 4096, one of 12000 drops to 8192, and 6000 lies
// between 2048 and 8192 and is kept.
INSTANTIATE_TEST_SUITE_P(
    Rules, LaunchMemory,
    ::testing::Values(MemoryCase{"minimum_one_counts_as_two", 1, 1024, 4096, 2048},
                      MemoryCase{"minimum_one_fits_two_gigabytes_exactly", 1, 1024, 2048, 2048},
                      MemoryCase{"eight_gigabytes_against_6144", 8, 4096, 6144, 0,
                                 "Сборке требуется не менее 8 ГБ ОЗУ, доступный предел — 6.0 ГБ"},
                      MemoryCase{"setting_below_the_minimum_is_raised", 4, 3000, 16384, 4096},
                      MemoryCase{"setting_above_the_limit_is_cut", 2, 12000, 8192, 8192},
                      MemoryCase{"setting_in_between_is_kept", 2, 6000, 8192, 6000}),
    [](const auto& info) { return info.param.name; });

TEST(LaunchPipelineStart, AMemoryErrorComesFirstAndTheMissingProfileLast) {
    {
        test::Harness h;
        sign_in(h);
        // The row and the setting from sign_in() would fit, so the toast can come from nothing but
        // this error.
        h.app().memory_error = "Недостаточно памяти";
        h.app().refresh_token.reset();
        EXPECT_TRUE(h.send_settled(msg::Play{}).is_none());
        EXPECT_EQ(toasts(h.app()), (Toasts{{"Недостаточно памяти", ToastKind::Error}}));
        EXPECT_FALSE(h.app().launching);
    }
    {
        // Without a profile the memory is still checked first; then the refusal is silent.
        test::Harness h;
        sign_in(h);
        auto& s = h.app();
        // Play would refuse a missing profile before it got this far, so the test calls
        // execute_launch_pipeline() directly and sets launching by hand, as a Play that passed its
        // checks would have left it.
        s.profile.reset();
        s.launching = true;
        // 32 GB is more than the 16384 MB that sign_in() allows. The memory toast therefore
        // appears although the profile is missing too, which proves the order of the two checks.
        s.servers[0].minimum_ram_gb = 32;
        EXPECT_TRUE(s.execute_launch_pipeline().is_none());
        ASSERT_EQ(s.toasts.size(), 1u);
        EXPECT_TRUE(s.toasts[0].text.starts_with("Сборке требуется не менее 32 ГБ ОЗУ")) << s.toasts[0].text;
        s.toasts.clear();
        // Set again, together with a status text, so that the second call has something to clear.
        // With a minimum of 2 GB the memory fits and the missing profile is what stops the launch.
        s.launching = true;
        s.launch_status = "x";
        s.servers[0].minimum_ram_gb = 2;
        EXPECT_TRUE(s.execute_launch_pipeline().is_none());
        EXPECT_TRUE(s.toasts.empty());
        EXPECT_FALSE(s.launching);
        EXPECT_EQ(s.launch_status, "");
    }
}

TEST(LaunchPipelineStart, HandsOverTheRowThePlayerAndTheServersSettings) {
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    // A space on both sides and two slashes at the end: all of them must be gone from the address
    // the pipeline receives.
    s.config.api_base_url = " https://api.example.test/api// ";
    s.config.game_directory = "/games/qm";
    s.servers[0].minimum_ram_gb = 1;
    config::ServerConfig alpha;
    // One mod is on and one is off. The entry that is off must be handed over as well, since the
    // whole map is compared.
    alpha.optional_mods = {{"minimap", true}, {"shaders", false}};
    h.server_settings.stored["alpha"] = alpha;

    auto pipeline = launch_now(h);

    runner::LaunchParams expected;
    expected.api_base_url = "https://api.example.test/api";
    expected.game_directory = "/games/qm";
    expected.server_slug = "alpha";
    expected.server_name = "Alpha";
    expected.minecraft_version = "1.20.1";
    expected.player_name = "Steve";
    expected.player_uuid = "uuid-1";
    expected.access_token = "held-access";
    expected.optional_mods = alpha.optional_mods;
    expected.memory_mb = 4096;
    // Compares the whole struct, so a parameter not named above has to keep its default. A new
    // field that the launcher fills in must be added to the expected value.
    EXPECT_EQ(pipeline.params, expected);
    EXPECT_EQ(pipeline.attempt, 1u);
    ASSERT_TRUE(pipeline.cancel);
    // The effect and the launcher share one flag. That is how a cancel in the launcher's state
    // reaches a pipeline already running on another thread.
    EXPECT_EQ(pipeline.cancel, s.launch_cancel);
    EXPECT_FALSE(pipeline.cancel->load());
    EXPECT_EQ(s.launch_status, "Инициализация запуска сборки Alpha…");
    EXPECT_FLOAT_EQ(s.launch_progress, 0.04f);
    EXPECT_FALSE(s.debug_console_open) << "the console opens in debug mode only";
}

// A row with a minimum of 1 and no recommendation asks with 1, not with the raised 2; with a
// recommendation of 6 it asks with 6.
TEST(LaunchPipelineStart, TheServersSettingsAreReadWithTheRecommendationOrTheStoredMinimum) {
    // The minimum as the row stores it, before the raise to 2 GB.
    for (auto [minimum, recommended, asked] : {std::tuple{1, std::optional<std::int32_t>{}, 1},
                                               std::tuple{1, std::optional<std::int32_t>{6}, 6}}) {
        test::Harness h;
        sign_in(h);
        h.app().config.game_directory = "/games/qm";
        h.app().servers[0].minimum_ram_gb = minimum;
        h.app().servers[0].recommended_ram_gb = recommended;
        h.app().refresh_token.reset();
        // Each answer is given by hand, one step at a time: the read of the session, then the read
        // of the server's settings, then the pipeline. Settling would run through all three and
        // hide the values in between.
        const auto read_session = h.only<fx::LoadSession>(h.send(msg::Play{}));
        // An empty optional is a read that worked and found no remembered session. The held access
        // token then lets the launch go on.
        const auto read = h.only<fx::LoadServerSettings>(h.answer(read_session, std::optional<session::StoredSession>{}));
        EXPECT_EQ(read, (fx::LoadServerSettings{"/games/qm", "alpha", asked, msg::ServerSettingsFor::Launch, 1}));
        EXPECT_FALSE(h.server_settings.last_recommended_ram_gb) << "the arm reads nothing itself";
        config::ServerConfig alpha;
        alpha.optional_mods = {{"minimap", true}};
        // This answer is made here and does not come from the harness's stored settings, so the
        // mods in the parameters must have come from the message.
        EXPECT_EQ(h.only<fx::LaunchPipeline>(h.answer(read, alpha)).params.optional_mods, alpha.optional_mods);
    }
}

// A cancel while the remembered session or the server's settings are read ends the attempt at their answer:
// nothing starts, and the next Play may.
TEST(LaunchPipelineStart, ACancelWhileTheLocalReadsRunEndsTheAttemptAtTheirAnswer) {
    for (const bool session_read : {true, false}) {
        SCOPED_TRACE(session_read ? "the session's read" : "the server settings' read");
        test::Harness h;
        sign_in(h);
        auto& s = h.app();
        s.refresh_token.reset();
        const auto read_session = h.only<fx::LoadSession>(h.send(msg::Play{}));
        app::Task answer;
        if (session_read) {
            (void)h.send(msg::CancelLaunch{});
            // Without the cancel the held access token would carry the launch on to the read of
            // the server's settings.
            answer = h.answer(read_session, std::optional<session::StoredSession>{});
        } else {
            const auto read = h.only<fx::LoadServerSettings>(h.answer(read_session, std::optional<session::StoredSession>{}));
            (void)h.send(msg::CancelLaunch{});
            // One step later: without the cancel this answer would start the pipeline.
            answer = h.answer(read, config::ServerConfig{});
        }
        EXPECT_TRUE(answer.is_none()) << answer;
        EXPECT_FALSE(s.launching);
        EXPECT_FALSE(s.launch_attempt_open);
        // The refresh token is still missing, so the new attempt begins with the read of the
        // session again, now under number 2.
        EXPECT_EQ(h.count<fx::LoadSession>(h.send(msg::Play{})), 1u) << "a new attempt starts";
        EXPECT_EQ(s.launch_attempt, 2u);
    }
}

TEST(LaunchPipelineStart, DebugModeOpensTheConsoleOnAClearedLog) {
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    s.config.debug_mode = true;
    // Switched off first, so that finding it on afterwards proves that opening the console turns
    // it on.
    s.debug_auto_scroll = false;
    s.debug_log.append("an old line");
    (void)launch_now(h);
    EXPECT_TRUE(s.debug_console_open);
    EXPECT_TRUE(s.debug_auto_scroll);
    EXPECT_TRUE(s.debug_log.lines.empty());
}

// ---- the pipeline's events ----

TEST(LaunchEvents, AStatusSetsTheLineAndTheBarAndInDebugModeTheLog) {
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    s.config.debug_mode = true;
    (void)launch_now(h);
    // Left over as if from the stage before. A new status must remove it, or the overlay's state
    // would still carry the file counts of a stage that is over.
    s.sync_progress = sync::SyncProgress{"x", 1, 2};
    EXPECT_TRUE(event(h, {"Подключение к серверу…", 0.05f}).is_none());
    EXPECT_EQ(s.launch_status, "Подключение к серверу…");
    EXPECT_FLOAT_EQ(s.launch_progress, 0.05f);
    EXPECT_FALSE(s.sync_progress);
    // The whole log is compared: the launch emptied it, and the status added one line with the
    // launcher's own prefix.
    EXPECT_EQ(std::vector<std::string>(s.debug_log.lines.begin(), s.debug_log.lines.end()),
              std::vector<std::string>{"[QuillMarsh] Подключение к серверу…"});
}

struct SyncCase {
    std::string name;
    // The last status picks the range that file progress fills: 0.20 leads to 0.20–0.35, 0.35 to
    // 0.35–0.60, and 0.60 to 0.60–0.95.
    float stage_status;  // the fraction of the stage's status
    std::string text;
    std::uint64_t done, total;
    std::string status;
    float progress;
};
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class LaunchSyncProgress : public ::testing::TestWithParam<SyncCase> {};

// Sends the stage's status first, because the progress message carries no fraction of its own. The
// bar is then the start of the range plus its width times done / total.
TEST_P(LaunchSyncProgress, WordsTheStageAndFillsItsOwnRange) {
    const auto& c = GetParam();
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    (void)launch_now(h);
    (void)event(h, {"stage", c.stage_status});
    EXPECT_TRUE(sync(h, c.text, c.done, c.total).is_none());
    EXPECT_EQ(s.launch_status, c.status);
    // Compared with a tolerance, since the expected sum and the launcher's own may round
    // differently as floats.
    EXPECT_NEAR(s.launch_progress, c.progress, 1e-6);
    // The stored progress keeps the text as it was sent, marks included; the wording and the
    // removal of marks apply to the status line alone.
    EXPECT_EQ(s.sync_progress, (sync::SyncProgress{c.text, c.done, c.total}));
}

// For 1 of 4 files in the Java range the bar is 0.20 + 0.15 * 0.25 = 0.2375. A total of 0 is
// divided as if it were 1, which gives 0.20 instead of a value that is not a number. With 5 of 5
// client files the bar is 0.60 + 0.35 = 0.95, the fraction at which the start's own status begins.
INSTANTIATE_TEST_SUITE_P(
    Stages, LaunchSyncProgress,
    ::testing::Values(
        SyncCase{"java_download_drops_every_mark_with_its_space", 0.20f, "Java 17 (загрузка): jre.zip (загрузка)", 1, 4,
                 "Загрузка (1/4): Java 17: jre.zip", 0.20f + 0.15f * 0.25f},
        SyncCase{"java_start_check", 0.20f, "Java 17: проверка запуска", 3, 3, "Проверка (3/3): Java 17: проверка запуска",
                 0.35f},
        SyncCase{"java_without_a_marker_validates", 0.20f, "Java 17: файлы", 1, 2, "Валидация (1/2): Java 17: файлы",
                 0.20f + 0.15f * 0.5f},
        SyncCase{"total_zero_divides_by_one", 0.20f, "Java 17: файлы", 0, 0, "Валидация (0/0): Java 17: файлы", 0.20f},
        SyncCase{"assets_between_their_status_and_the_next", 0.35f, "objects/ab/abcd", 1, 2,
                 "Синхронизация файлов (1/2): objects/ab/abcd", 0.35f + 0.25f * 0.5f},
        SyncCase{"client_files_between_their_status_and_the_start", 0.60f, "mods/a.jar", 1, 2,
                 "Синхронизация файлов (1/2): mods/a.jar", 0.60f + 0.35f * 0.5f},
        SyncCase{"client_files_done_stop_below_the_start", 0.60f, "mods/a.jar", 5, 5,
                 "Синхронизация файлов (5/5): mods/a.jar", 0.95f}),
    [](const auto& info) { return info.param.name; });

TEST(LaunchEvents, TheBarNeverMovesBackWithinAnAttempt) {
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    (void)launch_now(h);
    (void)event(h, {"Синхронизация игровых ресурсов (assets)…", 0.35f});
    (void)sync(h, "objects/a", 9, 10);
    // 9 of 10 assets give 0.35 + 0.25 * 0.9 = 0.575. The next stage starts at 0.60, and 1 of 100
    // files there gives 0.6035, so the bar goes on rising although the count starts anew.
    const float high = s.launch_progress;
    (void)event(h, {"Синхронизация файлов сборки…", 0.60f});
    (void)sync(h, "mods/a.jar", 1, 100);
    EXPECT_GE(s.launch_progress, high);
    EXPECT_GE(s.launch_progress, 0.60f);
    (void)sync(h, "Java 17: файлы", 0, 5);  // a late value of an earlier stage
    EXPECT_GE(s.launch_progress, 0.60f);
    (void)event(h, {"a status that lags", 0.15f});
    // A status of 0.15 would pull the bar back if it were simply assigned. Within an attempt the
    // larger value stays; a cancel is what sets it back to 0.
    EXPECT_GE(s.launch_progress, 0.60f);
}

TEST(LaunchEvents, GameOutputGoesIntoTheDebugLog) {
    test::Harness h;
    sign_in(h);
    (void)launch_now(h);
    EXPECT_TRUE(h.send(msg::LaunchPipelineEvent{LaunchEvent{LaunchEvent::GameOutput{"[12:00] Loading"}}, 1}).is_none());
    // The game's line goes in as it is, without the prefix that the launcher puts before its own
    // lines. This test does not turn debug mode on.
    EXPECT_EQ(h.app().debug_log.lines.back(), "[12:00] Loading");
}

struct StartedCase {
    std::string name;
    bool debug = false;
    // Makes the harness's tray refuse the icon, which stands for a desktop without a usable
    // notification area.
    bool icon_fails = false;
    bool window = true;
    // The window commands expected in the task, in order; empty means the window is left alone.
    std::vector<ui::WindowCommand> commands;
    int icons = 0;
};
void PrintTo(const StartedCase& c, std::ostream* os) { *os << c.name; }

class LaunchStarted : public ::testing::TestWithParam<StartedCase> {};

TEST_P(LaunchStarted, RecordsTheServerAndGetsOutOfTheWay) {
    const auto& c = GetParam();
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    s.config.debug_mode = c.debug;
    if (c.window) s.window_id = 7;
    if (c.icon_fails) h.tray.failure = "no tray";
    // "alpha" is already in the list, in second place. Starting it must move it to the front and
    // not add it a second time.
    s.recent_servers.slugs = {"beta", "alpha"};
    (void)launch_now(h);
    // Puts five seconds between Play and the start of the game, so the start time checked below
    // can only be that of the started event.
    h.clock.advance(5s);
    s.toasts.clear();

    auto task = started(h, 4242);

    EXPECT_EQ(s.recent_servers.slugs, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(h.only<fx::SaveRecentServers>(task).servers.slugs, s.recent_servers.slugs);
    EXPECT_FALSE(s.launching);
    // The flag belongs to a launch that can still be cancelled. Once the game runs it is ended
    // through its process id instead.
    EXPECT_FALSE(s.launch_cancel);
    EXPECT_EQ(s.running_game, (app::RunningGame{"Alpha", h.clock.now(), 0, 4242}));
    std::vector<ui::WindowCommand> commands;
    // Window commands are steps of the task and not effects, so they are picked out by walking the
    // steps; the save of the recent servers is in the same task and is skipped here.
    for (const auto& step : task.steps())
        if (const auto* w = std::get_if<app::Task::Window>(&step)) commands.push_back(w->command);
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(h.tray.live_icons(), c.icons);
    ASSERT_FALSE(s.toasts.empty());
    EXPECT_EQ(toasts(s)[0], std::pair(std::string("Игра запущена (Alpha) — PID: 4242"), ToastKind::Success));
    // Compared with the case in both directions: in debug mode this must be the last line of the
    // log, and otherwise it must not be.
    const bool debug_line = !s.debug_log.lines.empty() && s.debug_log.lines.back() == "[QuillMarsh] Игровой процесс запущен (PID: 4242)";
    EXPECT_EQ(debug_line, c.debug);
}

// The window is hidden only when an icon exists to bring it back; when the icon fails it is
// minimised, which leaves it within reach. In debug mode it stays open beside the console, and no
// icon is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchStarted,
    ::testing::Values(StartedCase{"hides_to_the_icon", false, false, true, {ui::WindowCommand::Hide}, 1},
                      StartedCase{"minimises_when_the_icon_fails", false, true, true, {ui::WindowCommand::Minimize}, 0},
                      StartedCase{"icon_fails_without_a_window", false, true, false, {}, 0},
                      StartedCase{"debug_mode_keeps_the_window_and_makes_no_icon", true, false, true, {}, 0}),
    [](const auto& info) { return info.param.name; });

struct ExitCase {
    std::string name;
    bool stop_requested = false;
    std::int32_t code = 0;
    // The crash report takes its name from the row selected when the game ends. With no valid
    // selection it falls back to "Minecraft".
    bool row_selected = true;
    bool debug = false;
    Toasts toasts;
    std::string report_name;  // empty: no report
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class LaunchExited : public ::testing::TestWithParam<ExitCase> {};

TEST_P(LaunchExited, ReportsTheEndAndComesBack) {
    const auto& c = GetParam();
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    s.window_id = 7;
    s.config.debug_mode = c.debug;
    (void)launch_now(h);
    (void)started(h);
    s.toasts.clear();
    // Set by hand instead of through the StopGame message, which would also clear running_game and
    // so leave less for the exit to do.
    s.stop_requested = c.stop_requested;
    // Index 5 is beyond the two rows.
    if (!c.row_selected) s.selected_server = 5;

    auto task = exited(h, runner::make_exit_info({"first", "§cboom"}, c.code));

    EXPECT_FALSE(s.running_game);
    EXPECT_FALSE(s.stop_requested);
    EXPECT_EQ(h.tray.live_icons(), 0);
    // The exit closes the attempt by itself; the end of the stream has not been sent here.
    EXPECT_FALSE(s.launch_attempt_open);
    EXPECT_EQ(toasts(s), c.toasts);
    if (c.report_name.empty()) {
        EXPECT_FALSE(s.crash_report);
    } else {
        // The report keeps the output lines unchanged, the colour code in the second one included.
        EXPECT_EQ(s.crash_report, (app::CrashReportInfo{c.report_name, {"first", "§cboom"}, c.code}));
        EXPECT_EQ(s.crash_log.text(), "first\n§cboom") << "the harness presents text as it is";
        EXPECT_EQ(s.crash_log_spans->size(), 2u);
    }
    const bool shows = !task.is_none();
    // Coming back needs a task. In debug mode the window was not hidden, so the exit has nothing
    // to undo and must return none.
    EXPECT_EQ(shows, !c.debug) << task;
    if (c.debug) {
        EXPECT_EQ(s.debug_log.lines.back(), fmt::format("[QuillMarsh] Игровой процесс завершился с кодом {}", c.code));
    }
}

// A requested stop wins over the code: 137 would be a crash otherwise, but here it is reported as
// a normal stop without a report. Without a request, 0 is a success and both 3 and -1 are crashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchExited,
    ::testing::Values(
        ExitCase{.name = "stop_whatever_the_code", .stop_requested = true, .code = 137,
                 .toasts = {{"Процесс игры успешно остановлен", ToastKind::Info}}},
        ExitCase{.name = "success", .toasts = {{"Игра успешно завершена", ToastKind::Info}}},
        ExitCase{.name = "crash_names_the_row", .code = 3,
                 .toasts = {{"Процесс игры аварийно завершился", ToastKind::Error}}, .report_name = "Alpha"},
        ExitCase{.name = "crash_without_a_row_is_minecraft", .code = -1, .row_selected = false,
                 .toasts = {{"Процесс игры аварийно завершился", ToastKind::Error}}, .report_name = "Minecraft"},
        ExitCase{.name = "debug_mode_logs_and_keeps_the_window", .code = 0, .debug = true,
                 .toasts = {{"Игра успешно завершена", ToastKind::Info}}}),
    [](const auto& info) { return info.param.name; });

TEST(LaunchEvents, AFailureKeepsTheStatusAndSaysWhy) {
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    s.config.debug_mode = true;
    (void)launch_now(h);
    (void)event(h, {"Загрузка манифеста сборки…", 0.15f});
    s.toasts.clear();
    EXPECT_TRUE(failed(h, "нет манифеста").is_none());
    EXPECT_FALSE(s.launching);
    EXPECT_FALSE(s.launch_cancel);
    EXPECT_FALSE(s.launch_attempt_open);
    // A cancel or a refusal empties the status line. A failure leaves it, so it still names the
    // stage that was running.
    EXPECT_EQ(s.launch_status, "Загрузка манифеста сборки…");
    EXPECT_EQ(s.debug_log.lines.back(), "[QuillMarsh ОШИБКА] нет манифеста");
    EXPECT_EQ(toasts(s), (Toasts{{"Сбой запуска: нет манифеста", ToastKind::Error}}));
}

TEST(LaunchControl, CancelStopAndTheGameTimer) {
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    auto pipeline = launch_now(h);
    EXPECT_TRUE(h.send(msg::CancelLaunch{}).is_none());
    EXPECT_TRUE(pipeline.cancel->load());
    EXPECT_EQ(s.launch_cancel, pipeline.cancel) << "the flag is kept so that the rest is dropped";
    EXPECT_FALSE(s.launching);
    EXPECT_EQ(s.launch_status, "");
    EXPECT_EQ(s.launch_progress, 0.0f);
    EXPECT_EQ(toasts(s), (Toasts{{"Запуск сборки отменен", ToastKind::Info}}));
    // This status has the number of the current attempt, so the number cannot filter it out; it is
    // the raised cancel flag, still held by the launcher, that drops it.
    EXPECT_TRUE(event(h, {"Запуск игрового клиента…", 0.95f}).is_none());
    EXPECT_EQ(s.launch_status, "");

    s.running_game = app::RunningGame{"Alpha", h.clock.now(), 0, 99};
    (void)h.send(msg::GameTimerTick{h.clock.now() + 2500ms});
    // 2500 ms after the start counts as 2: whole seconds, rounded down.
    EXPECT_EQ(s.running_game->elapsed_secs, 2u);
    (void)h.send(msg::GameTimerTick{h.clock.now() - 1s});
    // A tick from before the start, as after a clock set back, must give 0. The count is unsigned,
    // so a negative difference would otherwise wrap round to a huge number.
    EXPECT_EQ(s.running_game->elapsed_secs, 0u);

    EXPECT_EQ(h.send(msg::StopGame{}), app::Task::effect(fx::StopGame{99}));
    EXPECT_TRUE(h.game.stopped.empty()) << "the arm stops nothing itself";
    EXPECT_TRUE(s.stop_requested);
    // The game is forgotten at once, before its exit arrives, and the process id travels in the
    // effect. stop_requested stays behind, so the exit that follows is reported as a stop and not
    // as a crash.
    EXPECT_FALSE(s.running_game);
}

TEST(RecentServersSaved, AFailureWarnsOnceAndSuccessSaysNothing) {
    test::LogCapture logs;
    test::Harness h;
    EXPECT_TRUE(h.send(msg::RecentServersSaved{ok()}).is_none());
    EXPECT_TRUE(h.app().toasts.empty());
    EXPECT_TRUE(h.send(msg::RecentServersSaved{err(std::string("диск полон"))}).is_none());
    // The toast says only that saving failed; the reason goes to the log.
    EXPECT_EQ(toasts(h.app()), (Toasts{{"Не удалось сохранить последние серверы", ToastKind::Warning}}));
    EXPECT_TRUE(logs.contains("Не удалось сохранить историю серверов: диск полон"));
}

// ---- attempts ----

TEST(LaunchAttempts, ARefreshAnsweringAfterCancelAndReplayStartsNothing) {
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    auto first = h.only<fx::RefreshForLaunch>(h.send(msg::Play{}));
    (void)h.send(msg::CancelLaunch{});
    s.toasts.clear();
    EXPECT_TRUE(h.send(msg::Play{}).is_none()) << "the first refresh has not answered yet";
    EXPECT_EQ(toasts(s), (Toasts{{kAlreadyLaunching, ToastKind::Info}}));

    const app::Task late = h.answer(first, auth("a2", "r2"));
    // Counts the read of the server's settings as well as the pipeline, because that read comes
    // first and would be the earliest sign of a cancelled launch going on.
    EXPECT_EQ(h.count<fx::LaunchPipeline>(late) + h.count<fx::LoadServerSettings>(late), 0u) << late;
    EXPECT_EQ(s.refresh_token, "r2");
    auto second = h.only<fx::RefreshForLaunch>(h.send(msg::Play{}));
    // The refused Play in between took no number, so this is attempt 2 and not 3.
    EXPECT_EQ(second.attempt, 2u);
    EXPECT_EQ(second.refresh_token, "r2") << "the rotated token, never the spent one";
    EXPECT_EQ(h.only<fx::LaunchPipeline>(h.settle(h.answer(second, auth("a3", "r3")))).attempt, 2u);
}

TEST(LaunchAttempts, ACancelledPipelineHoldsTheNextLaunchUntilItEnds) {
    // Each of the three messages is enough to close a cancelled attempt. The first is the end of
    // the stream, the others are the pipeline's own last events.
    for (auto end : {std::string("stream_ended"), std::string("failed"), std::string("exited")}) {
        SCOPED_TRACE(end);
        test::Harness h;
        sign_in(h);
        auto& s = h.app();
        auto first = launch_now(h);
        (void)h.send(msg::CancelLaunch{});
        EXPECT_TRUE(h.send(msg::Play{}).is_none()) << "the cancelled pipeline is still in a stage";
        if (end == "stream_ended") (void)h.send(msg::LaunchStreamEnded{first.attempt});
        else if (end == "failed") (void)failed(h, "сбой после отмены");
        else (void)exited(h, runner::make_exit_info({}, 0));
        s.toasts.clear();

        auto second = h.only<fx::LaunchPipeline>(h.send_settled(msg::Play{}));
        EXPECT_EQ(second.attempt, 2u);
        // A new flag is needed for each attempt. The first one stays raised for the old pipeline,
        // and sharing it would cancel the second launch at its start.
        EXPECT_NE(second.cancel, first.cancel);
        EXPECT_FALSE(second.cancel->load());
        // Whatever the first attempt still sends is not this launch's.
        (void)event(h, {"Запуск игрового клиента…", 0.95f}, 1);
        (void)started(h, 1111, 1);
        (void)failed(h, "old", 1);
        (void)h.send(msg::LaunchStreamEnded{1});
        // Any of the four messages above would be visible if it were let through: another status,
        // a running game, a launch marked as failed, or an attempt closed too early.
        EXPECT_EQ(s.launch_status, "Инициализация запуска сборки Alpha…");
        EXPECT_TRUE(s.launching);
        EXPECT_TRUE(s.launch_attempt_open);
        EXPECT_FALSE(s.running_game);
        EXPECT_TRUE(s.toasts.empty());
        (void)event(h, {"Подключение к серверу…", 0.05f}, 2);
        // The counterpart: the same kind of event with number 2 does take effect, so the silence
        // before was due to the number.
        EXPECT_EQ(s.launch_status, "Подключение к серверу…");
    }
}

// ---- a late refresh after the session it was started for has ended ----

api::AuthResponse signed_in_as(std::string name, std::string access, std::string refresh, std::string client) {
    // The profile's id is made from the name, so "Alex" gets "uuid-Alex" and the two players
    // cannot be mixed up in a comparison.
    return {std::move(access), std::move(refresh), std::move(client), "t1", "t2", {"uuid-" + name, name}};
}

struct LateRefreshCase {
    std::string name;
    Result<api::AuthResponse, api::ApiError> answer;
    bool signs_in_again = false;  // after the sign-out, Alex signs in before the answer comes
};
void PrintTo(const LateRefreshCase& c, std::ostream* os) { *os << c.name; }

class LateLaunchRefresh : public ::testing::TestWithParam<LateRefreshCase> {};

// Play, Cancel while the session is being refreshed, sign out (and perhaps sign in as another player): the
// refresh that answers then belongs to a session that is over and changes nothing.
TEST_P(LateLaunchRefresh, ChangesNothingOnceItsSessionHasEnded) {
    const auto& c = GetParam();
    test::Harness h;
    auto& s = h.app();
    s.config.api_base_url = "https://api.example.test/api";
    (void)h.send_settled(msg::AuthFinished{signed_in_as("Steve", "access-1", "refresh-1", "client-1")});
    // The player signed in through AuthFinished and not through sign_in(), so there is a stored
    // session to end and a session number for the refresh to carry.
    s.servers = {row("alpha", "Alpha")};
    s.max_memory_mb = 16384;

    auto refresh = h.only<fx::RefreshForLaunch>(h.send(msg::Play{}));
    (void)h.send(msg::CancelLaunch{});
    (void)h.send_settled(msg::Logout{});
    if (c.signs_in_again)
        (void)h.send_settled(msg::AuthFinished{signed_in_as("Alex", "access-2", "refresh-2", "client-2")});
    // Taken after the cancel, the sign-out and the possible second sign-in, so the toasts and
    // settings of those steps do not count against the late answer.
    const auto toasts_before = toasts(s);
    const auto settings_before = h.settings_on_disk();

    // No task at all means no write of settings or session and no clearing of the store. For a
    // late rejection this matters most after the second sign-in: acting on it would sign out the
    // wrong player.
    EXPECT_EQ(h.answer(refresh, c.answer), app::Task::none());

    EXPECT_EQ(toasts(s), toasts_before);
    EXPECT_EQ(h.settings_on_disk(), settings_before) << "the spent session's client token is not saved";
    EXPECT_FALSE(s.launching);
    // The answer's content is dropped, but its arrival still closes the attempt. Otherwise Play
    // would stay refused for good.
    EXPECT_FALSE(s.launch_attempt_open) << "the attempt is over: a new Play may start";
    auto stored = h.sessions.load();
    ASSERT_TRUE(stored);
    if (!c.signs_in_again) {
        EXPECT_EQ(s.profile, std::nullopt);
        EXPECT_EQ(s.access_token, std::nullopt);
        EXPECT_EQ(s.refresh_token, std::nullopt);
        EXPECT_EQ(s.current_tab, app::Tab::Auth);
        EXPECT_FALSE(stored->has_value()) << "nothing goes back into the keyring";
        return;
    }
    EXPECT_EQ(s.profile, (api::Profile{"uuid-Alex", "Alex"}));
    EXPECT_EQ(s.access_token, "access-2");
    EXPECT_EQ(s.refresh_token, "refresh-2");
    EXPECT_EQ(s.current_tab, app::Tab::Dashboard);
    ASSERT_TRUE(stored->has_value());
    EXPECT_EQ((*stored)->refresh_token, "refresh-2");
    // Shows that the second player can launch normally: attempt 2, with the tokens and the session
    // number of the session that is current now.
    EXPECT_EQ(h.only<fx::RefreshForLaunch>(h.send(msg::Play{})),
              (fx::RefreshForLaunch{"https://api.example.test/api", "refresh-2", "client-2", 2, s.session_number}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateLaunchRefresh,
    ::testing::Values(
        LateRefreshCase{"success_after_sign_out", signed_in_as("Steve", "late-access", "late-refresh", "late-client")},
        LateRefreshCase{"rejection_after_sign_out", err(api::ApiError::rejected("Токен отозван"))},
        LateRefreshCase{"success_after_another_sign_in",
                        signed_in_as("Steve", "late-access", "late-refresh", "late-client"), true},
        LateRefreshCase{"rejection_after_another_sign_in", err(api::ApiError::rejected("Токен отозван")), true},
        LateRefreshCase{"connection_error_after_sign_out", err(api::ApiError::connection())}),
    [](const auto& info) { return info.param.name; });

// Until a cancelled attempt is over no launch may start (two mirrors must not share one build folder): the launch
// overlay stays meanwhile and says why, with nothing left to cancel.
TEST(LaunchAttempts, ACancelledLaunchShowsThatItIsEndingUntilItHas) {
    for (std::string stage : {"refresh", "pipeline"}) {
        SCOPED_TRACE(stage);
        test::Harness h;
        sign_in(h);
        auto& s = h.app();
        // One of the two is filled, depending on the stage. The rest of the test asks whether
        // refresh is set to know how this attempt comes to its end.
        std::optional<fx::RefreshForLaunch> refresh;
        std::optional<fx::LaunchPipeline> pipeline;
        if (stage == "refresh") refresh = h.only<fx::RefreshForLaunch>(h.send(msg::Play{}));
        else pipeline = launch_now(h);
        EXPECT_FALSE(s.cancelled_launch_ending());
        EXPECT_EQ(app::launch_status_line(s), s.launch_status);

        (void)h.send(msg::CancelLaunch{});
        EXPECT_TRUE(s.cancelled_launch_ending());
        // launching is already false here, so the overlay must depend on the attempt still being
        // open as well.
        EXPECT_EQ(app::overlay_kind(s), app::OverlayKind::Launch);
        EXPECT_EQ(app::launch_status_line(s), "Отмена запуска: завершается текущий этап…");
        EXPECT_TRUE(s.busy()) << "no self-update restarts the launcher under the ending launch";
        s.toasts.clear();
        EXPECT_TRUE(h.send(msg::Play{}).is_none());
        EXPECT_EQ(toasts(s), (Toasts{{kAlreadyLaunching, ToastKind::Info}}));
        EXPECT_TRUE(s.cancelled_launch_ending());

        // A cancelled refresh is over when its answer comes, a cancelled pipeline when its stream
        // ends.
        if (refresh) (void)h.settle(h.answer(*refresh, auth("a2", "r2")));
        else (void)h.send(msg::LaunchStreamEnded{pipeline->attempt});
        EXPECT_FALSE(s.cancelled_launch_ending());
        EXPECT_EQ(app::overlay_kind(s), app::OverlayKind::None);
        EXPECT_FALSE(s.busy());

        // The next launch is no cancelled one. After a refresh answer the session is remembered, so that launch
        // refreshes first too.
        s.refresh_token.reset();
        auto next = h.send_settled(msg::Play{});
        if (refresh) next = h.settle(h.answer(h.only<fx::RefreshForLaunch>(next), auth("a3", "r3")));
        (void)h.only<fx::LaunchPipeline>(next);
        EXPECT_FALSE(s.cancelled_launch_ending());
        EXPECT_EQ(app::overlay_kind(s), app::OverlayKind::Launch);
        EXPECT_EQ(app::launch_status_line(s), "Инициализация запуска сборки Alpha…");
    }
}

TEST(LaunchAttempts, AGameStartedByACancelledAttemptIsStopped) {
    test::LogCapture logs;
    test::Harness h;
    sign_in(h);
    auto& s = h.app();
    s.window_id = 7;
    (void)launch_now(h);
    (void)h.send(msg::CancelLaunch{});
    s.toasts.clear();

    // Sent unsettled, so the effect is compared and not carried out. The process id has to come
    // from the event, because running_game is not set for a cancelled attempt.
    EXPECT_EQ(h.send(started_event(4321)), app::Task::effect(fx::StopGame{4321}));
    EXPECT_TRUE(h.game.stopped.empty()) << "the arm stops nothing itself";
    EXPECT_FALSE(s.running_game);
    EXPECT_EQ(h.tray.live_icons(), 0);
    EXPECT_TRUE(s.toasts.empty());
    EXPECT_TRUE(logs.contains("4321"));
    EXPECT_TRUE(s.launch_attempt_open) << "its exit is still to come";

    // Code 137 without a stop request would normally be reported as a crash. For a cancelled
    // attempt the exit closes the attempt silently, and the window, which was not hidden, needs no
    // command.
    EXPECT_TRUE(exited(h, runner::make_exit_info({"killed"}, 137)).is_none());
    EXPECT_FALSE(s.crash_report);
    EXPECT_TRUE(s.toasts.empty());
    EXPECT_FALSE(s.launch_attempt_open);
}

}  // namespace
}  // namespace qm
