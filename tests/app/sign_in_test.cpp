// Sign-in and session on the harness: the form and its focus, the submit's checks, the three answers of a
// sign-in (the welcome decision and its countdowns, offline with one toast, a rejection), a restore that gives
// way to the player's own sign-in, the sign-out with and without a refresh token, the head picture kept to the
// player it was fetched for, and the two timed overlays.
#include <gtest/gtest.h>

#include <sstream>

#include "app/harness.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

using app::Tab;
using app::Task;
using app::ToastKind;
namespace fx = app::fx;
namespace msg = app::msg;
using Kind = ui::WidgetOperation::Kind;

// Has no trailing slash, while the fixture writes the address with one. The effects are expected
// to carry this form, so the tests also check that the slash is removed.
constexpr std::string_view kApi = "https://api.quillmarsh.test/api";

// A server's answer with fixed tokens. The id follows from the name, so two names give two
// different players, and calling it twice with the same arguments gives equal answers that tests
// can compare. With no `head_url` the player has no head address, and a sign-in then asks for no
// head check.
api::AuthResponse auth(std::string name = "Steve", std::optional<std::string> head_url = std::nullopt) {
    return {"access-new", "refresh-new", "client-new", "t1", "t2", {"uuid-" + name, name, head_url, {}, {}}};
}

// A harness whose settings point at kApi, booted without a remembered session.
struct Core {
    test::Harness h;
    // The settings are written before the boot, because the launcher takes its server address from
    // the file while booting.
    Core() {
        auto settings = h.default_settings();
        settings.api_base_url = std::string(kApi) + "/";
        h.write_settings(settings);
        (void)h.boot();
    }
    app::Launcher& s() { return h.app(); }
    // Delivers a server's answer without any submit before it, so sign_ins_submitted stays as it
    // was. The message goes through with_cached_avatar so that a picture put into h.pictures can
    // reach the welcome. The returned task has not been carried out: nothing is stored until the
    // caller settles it.
    Task sign_in(api::AuthResponse answer = auth()) {
        return h.send(h.with_cached_avatar(msg::AuthFinished{std::move(answer)}));
    }
    std::vector<std::pair<std::string, ToastKind>> toasts() {
        std::vector<std::pair<std::string, ToastKind>> out;
        for (const auto& t : s().toasts) out.emplace_back(t.text, t.kind);
        return out;
    }
    // Loading can fail, and it can succeed and find no session. Both count as nothing stored.
    bool session_stored() {
        auto stored = h.sessions.load();
        return stored && stored->has_value();
    }
    // Nobody signed in, nothing remembered, the form shown.
    void expect_signed_out() {
        // Looks at the launcher's state and at the stored session alike, so the task that clears
        // the session must have been settled before this is called.
        EXPECT_FALSE(s().profile);
        EXPECT_FALSE(s().access_token);
        EXPECT_FALSE(s().refresh_token);
        EXPECT_FALSE(s().avatar);
        EXPECT_FALSE(s().welcome_overlay_visible);
        EXPECT_EQ(s().current_tab, Tab::Auth);
        EXPECT_EQ(s().status_message, "");
        EXPECT_FALSE(session_stored());
    }
};

// A focus command addressed to one field by its id; the comparison in the tests is therefore tied
// to the ids used by the form.
Task focus(std::string id) { return Task::widget({Kind::Focus, std::move(id), {}}); }

// ---- the form ----

struct FormCase {
    std::string name;
    Tab tab;
    app::Message message;
    Task task;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class FormArm : public ::testing::TestWithParam<FormCase> {};

// The page is set directly and the returned task compared as a whole, so an arm that should leave
// the focus alone must return exactly nothing.
TEST_P(FormArm, MovesTheFocusOnlyWhereItShould) {
    Core c;
    c.s().current_tab = GetParam().tab;
    EXPECT_EQ(c.h.send(GetParam().message), GetParam().task);
}

// The same key gives different results by page: Tab moves the focus on the sign-in form and does
// nothing on the settings page or the dashboard. Switching the password's visibility sends the
// focus back to the password field, while the remember switch leaves it where it is.
INSTANTIATE_TEST_SUITE_P(
    SignInForm, FormArm,
    ::testing::Values(FormCase{"tab_on_the_form", Tab::Auth, msg::TabKeyPressed{false}, Task::widget({Kind::FocusNext, {}, {}})},
                      FormCase{"shift_tab_on_the_form", Tab::Auth, msg::TabKeyPressed{true},
                               Task::widget({Kind::FocusPrevious, {}, {}})},
                      FormCase{"tab_on_another_page", Tab::Settings, msg::TabKeyPressed{false}, Task::none()},
                      FormCase{"shift_tab_on_the_dashboard", Tab::Dashboard, msg::TabKeyPressed{true}, Task::none()},
                      FormCase{"focus_user_name", Tab::Auth, msg::FocusLoginUsername{}, focus("auth-username")},
                      FormCase{"focus_password", Tab::Auth, msg::FocusLoginPassword{}, focus("auth-password")},
                      FormCase{"toggle_visibility", Tab::Auth, msg::TogglePasswordVisibility{}, focus("auth-password")},
                      FormCase{"remember_me", Tab::Auth, msg::ToggleRememberMe{false}, Task::none()},
                      FormCase{"user_name_typed", Tab::Auth, msg::LoginUsernameChanged{" Steve "}, Task::none()}),
    [](const auto& info) { return info.param.name; });

// The texts are kept with their blanks; trimming is left to the submit. ToggleRememberMe carries
// the new value, whereas TogglePasswordVisibility carries none and flips the current one, so it is
// sent twice.
TEST(SignInForm, KeepsWhatIsTypedAndTheToggles) {
    Core c;
    (void)c.h.send(msg::LoginUsernameChanged{" Стив "});
    (void)c.h.send(msg::LoginPasswordChanged{" пароль "});
    (void)c.h.send(msg::ToggleRememberMe{false});
    (void)c.h.send(msg::TogglePasswordVisibility{});
    EXPECT_EQ(c.s().login_username, " Стив ");
    EXPECT_EQ(c.s().login_password, " пароль ");
    EXPECT_FALSE(c.s().remember_me);
    EXPECT_TRUE(c.s().password_visible);
    (void)c.h.send(msg::TogglePasswordVisibility{});
    EXPECT_FALSE(c.s().password_visible);
}

// ---- submit ----

struct SubmitCase {
    std::string name;
    std::string username, password;
    // The name as it must appear in the request. Nullopt marks a case in which no request may be
    // made at all.
    std::optional<std::string> sent_name;  // none: refused
};
void PrintTo(const SubmitCase& c, std::ostream* os) { *os << c.name; }

class Submit : public ::testing::TestWithParam<SubmitCase> {};

TEST_P(Submit, SendsTheTrimmedNameAndThePasswordAsTypedOrRefuses) {
    const auto& p = GetParam();
    Core c;
    // An old status must not survive either outcome: a refusal empties it and an accepted submit
    // replaces it.
    c.s().status_message = "старый статус";
    (void)c.h.send(msg::LoginUsernameChanged{p.username});
    (void)c.h.send(msg::LoginPasswordChanged{p.password});
    Task task = c.h.send(msg::SubmitLogin{});
    // A refusal leaves no trace of a sign-in: no flag, no request and no step of the counter. The
    // counter matters because a session restore that was started earlier is dropped once it has
    // moved.
    if (!p.sent_name) {
        EXPECT_TRUE(task.is_none()) << task;
        EXPECT_FALSE(c.s().login_in_progress);
        EXPECT_EQ(c.s().status_message, "");
        EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{"Введите логин и пароль", ToastKind::Warning}}));
        EXPECT_EQ(c.s().sign_ins_submitted, 0u);
        return;
    }
    // The name is sent trimmed and the password byte for byte as typed, together with the client
    // token from the settings.
    EXPECT_EQ(task, Task::effect(fx::SignIn{std::string(kApi), *p.sent_name, p.password, c.s().config.client_token}));
    EXPECT_TRUE(c.s().login_in_progress);
    EXPECT_EQ(c.s().status_message, "Подключаемся к QuillMarsh…");
    EXPECT_TRUE(c.s().toasts.empty());
    EXPECT_EQ(c.s().sign_ins_submitted, 1u);
}

// Trimming covers Unicode blanks: U+00A0 and U+3000 before "Steve" and a space and a tab after it
// all go, leaving "Steve". A name made of U+2003 and spaces is empty after trimming and is
// refused. The password is only tested for being empty, so three spaces are accepted.
INSTANTIATE_TEST_SUITE_P(
    SignInForm, Submit,
    ::testing::Values(SubmitCase{"plain", "Steve", "secret", "Steve"},
                      SubmitCase{"name_trimmed_of_unicode_spaces", "\u00a0\u3000Steve \t", "secret", "Steve"},
                      SubmitCase{"password_of_spaces_accepted_untrimmed", "Steve", "   ", "Steve"},
                      SubmitCase{"password_kept_with_its_spaces", "Steve", " pa ss ", "Steve"},
                      SubmitCase{"name_of_spaces_refused", " \u2003 ", "secret", std::nullopt},
                      SubmitCase{"empty_password_refused", "Steve", "", std::nullopt},
                      SubmitCase{"both_empty_refused", "", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The first submit's task is never answered, so the sign-in is still running when the second one
// comes. The second must not count, or a restore could be judged against a sign-in that never took
// place.
TEST(SignInForm, ASubmitWhileASignInRunsChangesNothing) {
    Core c;
    (void)c.h.send(msg::LoginUsernameChanged{"Steve"});
    (void)c.h.send(msg::LoginPasswordChanged{"secret"});
    ASSERT_FALSE(c.h.send(msg::SubmitLogin{}).is_none());
    c.s().status_message = "ещё идёт";
    EXPECT_TRUE(c.h.send(msg::SubmitLogin{}).is_none());
    EXPECT_EQ(c.s().status_message, "ещё идёт");
    EXPECT_EQ(c.s().sign_ins_submitted, 1u);
    EXPECT_TRUE(c.s().toasts.empty());
}

// ---- a successful sign-in ----

struct WelcomeCase {
    std::string name;
    bool just_updated = false;
    bool update_running = false;
    bool update_found = false;
    bool update_dismissed = false;
    bool avatar_cached = false;
    bool head_url = false;
    // expected
    bool overlay = false;
    // Zero means that no countdown is running. With the overlay shown, it waits for the head check
    // to start one.
    std::uint8_t countdown = 0;
    std::optional<std::string> toast;
};
void PrintTo(const WelcomeCase& c, std::ostream* os) { *os << c.name; }

class Welcome : public ::testing::TestWithParam<WelcomeCase> {};

// Sets up one situation, delivers a successful answer and checks the overlay, its countdown, the
// toast and the full list of effects.
TEST_P(Welcome, IsDecidedInItsOrderWithItsCountdown) {
    const auto& p = GetParam();
    Core c;
    // Drops whatever toasts are already there, so the comparison below sees the sign-in's own
    // toast alone.
    c.s().toasts.clear();
    c.s().just_updated = p.just_updated;
    c.s().update_in_progress = p.update_running;
    if (p.update_found) c.s().update_info = app::UpdateInfo{"https://dl.test/new", "abc", 10};
    c.s().update_dismissed = p.update_dismissed;
    if (p.avatar_cached) c.h.pictures.cached_avatars.insert("Steve");
    std::optional<std::string> head;
    if (p.head_url) head = "/skins/Steve/head.png";

    Task task = c.sign_in(auth("Steve", head));

    EXPECT_EQ(c.s().welcome_overlay_visible, p.overlay);
    EXPECT_EQ(c.s().welcome_overlay_countdown, p.countdown);
    std::vector<std::pair<std::string, ToastKind>> toasts;
    if (p.toast) toasts.emplace_back(*p.toast, ToastKind::Success);
    EXPECT_EQ(c.toasts(), toasts);
    // The avatar is looked up in the cache only for the welcome overlay.
    EXPECT_EQ(c.s().avatar.has_value(), p.avatar_cached && p.overlay);

    // The client token and the remembered session are written first, as the sign-in had them.
    api::AuthResponse answer = auth("Steve", head);
    // The config is read after the sign-in and so already holds the new client token. A session is
    // expected although no case touches the remember switch, which shows that it is on after a
    // boot.
    std::vector<Task> expected{Task::effect(fx::SaveSettings{c.s().config}), Task::effect(fx::SaveSession{answer}),
                               Task::effect(fx::FetchServers{std::string(kApi), "access-new"})};
    // The head check comes last and only with a head address. No picture details are cached in
    // these cases, so it carries no entity tag.
    if (head) expected.push_back(Task::effect(fx::CheckPlayerHead{std::string(kApi), "Steve", *head, std::nullopt}));
    // A batch compares in order, so moving the two saves behind the requests would fail here.
    EXPECT_EQ(task, Task::batch(std::move(expected)));
}

// A fresh update is looked at first: with just_updated the player gets the "welcome back" toast
// and no overlay, even if a newer update was found. Next, an update that is running or was found
// and not put off suppresses both toast and overlay. Otherwise the overlay opens, counting 4 with
// a cached avatar, 0 when a head check is still to be awaited, and 3 when there is no picture to
// wait for.
INSTANTIATE_TEST_SUITE_P(
    SignIn, Welcome,
    ::testing::Values(
        WelcomeCase{.name = "just_updated_welcomes_back_without_overlay", .just_updated = true, .update_found = true,
                    .avatar_cached = true, .toast = "С возвращением, Steve!"},
        WelcomeCase{.name = "just_updated_with_head_check", .just_updated = true, .head_url = true,
                    .toast = "С возвращением, Steve!"},
        // Without a head address the countdown of 3 is set even under the update modal; it runs only while the
        // overlay shows, so it never does.
        WelcomeCase{.name = "update_running_shows_nothing", .update_running = true, .countdown = 3},
        WelcomeCase{.name = "update_found_shows_nothing", .update_found = true, .head_url = true},
        WelcomeCase{.name = "update_put_off_welcomes", .update_found = true, .update_dismissed = true,
                    .overlay = true, .countdown = 3, .toast = "Добро пожаловать, Steve!"},
        WelcomeCase{.name = "cached_avatar_counts_four", .avatar_cached = true, .head_url = true, .overlay = true,
                    .countdown = 4, .toast = "Добро пожаловать, Steve!"},
        WelcomeCase{.name = "cached_avatar_without_head_address_counts_four", .avatar_cached = true, .overlay = true,
                    .countdown = 4, .toast = "Добро пожаловать, Steve!"},
        WelcomeCase{.name = "head_check_to_wait_for", .head_url = true, .overlay = true, .countdown = 0,
                    .toast = "Добро пожаловать, Steve!"},
        WelcomeCase{.name = "no_head_address_counts_three_at_once", .overlay = true, .countdown = 3,
                    .toast = "Добро пожаловать, Steve!"}),
    [](const auto& info) { return info.param.name; });

class RememberMe : public ::testing::TestWithParam<bool> {};

// The two saves are separate effects: the client token goes into the settings in both rounds,
// while the session is stored only when the player asked to be remembered.
TEST_P(RememberMe, DecidesTheStoredSessionWhileTheClientTokenIsSavedEitherWay) {
    const bool remember = GetParam();
    Core c;
    // Puts the launcher into the state of a sign-in under way after a lost connection, so that the
    // success has something to reset in each of these fields.
    c.s().offline = true;
    c.s().current_tab = Tab::Auth;
    c.s().status_message = "Подключаемся к QuillMarsh…";
    c.s().login_in_progress = true;
    (void)c.h.send(msg::ToggleRememberMe{remember});
    Task task = c.sign_in();
    const auto& s = c.s();
    EXPECT_EQ(c.h.all<fx::SaveSettings>(task), std::vector{fx::SaveSettings{s.config}});
    EXPECT_EQ(c.h.all<fx::SaveSession>(task),
              remember ? std::vector{fx::SaveSession{auth()}} : std::vector<fx::SaveSession>{});
    // Checked between sending and settling, because afterwards a store written by the arm could
    // not be told from one written by the effect.
    EXPECT_FALSE(c.session_stored()) << "the arm writes nothing itself";
    (void)c.h.settle(std::move(task));
    EXPECT_FALSE(s.offline);
    EXPECT_FALSE(s.login_in_progress);
    EXPECT_EQ(s.current_tab, Tab::Dashboard);
    EXPECT_EQ(s.status_message, "");
    EXPECT_EQ(s.profile, auth().profile);
    EXPECT_EQ(s.access_token, "access-new");
    EXPECT_EQ(s.refresh_token, "refresh-new");
    EXPECT_EQ(s.config.client_token, "client-new");
    EXPECT_EQ(c.h.settings_on_disk().client_token, "client-new");
    EXPECT_EQ(c.session_stored(), remember);
    if (remember) {
        // The refresh token goes into the keyring, under this fixed key.
        EXPECT_EQ(c.h.keyring.secrets.at("refresh-token"), "refresh-new");
    }
}

INSTANTIATE_TEST_SUITE_P(SignIn, RememberMe, ::testing::Bool());

// Calling clear() on a string sets its length to zero and leaves the old characters in memory, so
// the bytes themselves have to be looked at. Sixty-four characters are longer than what common
// libraries store inside the string object.
TEST(SignIn, OverwritesThePasswordsBytesBeforeEmptyingIt) {
    Core c;
    (void)c.h.send(msg::LoginPasswordChanged{std::string(64, 'p')});
    // Taken after the password has been delivered, since receiving it may replace the string's
    // buffer.
    const char* buffer = c.s().login_password.data();
    (void)c.sign_in();
    EXPECT_EQ(c.s().login_password, "");
    // This must stop the test on failure: if the string had let go of its buffer, reading it on
    // the next line would touch freed memory.
    ASSERT_EQ(c.s().login_password.data(), buffer) << "emptied in place, so the old buffer is the one checked";
    EXPECT_EQ(std::string(buffer, 64), std::string(64, '\0'));
}

// The picture's details are looked up by player name. The cached address "/skins/old.png" differs
// from the new one, yet its tag v7 is still sent along with the new address.
TEST(SignIn, TheHeadCheckTakesTheCachedEntityTag) {
    Core c;
    c.h.pictures.avatar_metas["Steve"] = assets::AvatarMeta{"/skins/old.png", "v7"};
    auto check = c.h.only<fx::CheckPlayerHead>(c.sign_in(auth("Steve", "https://skins.test/Steve.png")));
    EXPECT_EQ(check, (fx::CheckPlayerHead{std::string(kApi), "Steve", "https://skins.test/Steve.png", "v7"}));
}

// ---- failed sign-ins ----

TEST(SignIn, TwoConnectionFailuresShowTheToastOnceAndKeepTheSession) {
    Core c;
    c.h.store_session("Steve");
    c.s().profile = auth().profile;
    c.s().access_token = "held";
    // The flag and the countdown are set anew in each round, but `offline` is not: the second
    // failure meets a launcher that is already offline, and adds no second toast. The countdown
    // goes from 2 back to 5 both times.
    for (int i = 0; i < 2; ++i) {
        c.s().login_in_progress = true;
        c.s().reconnect_countdown = 2;
        EXPECT_TRUE(c.h.send(msg::AuthFinished{err(api::ApiError::connection())}).is_none());
        EXPECT_TRUE(c.s().offline);
        EXPECT_EQ(c.s().reconnect_countdown, 5);
        EXPECT_FALSE(c.s().login_in_progress);
        EXPECT_EQ(c.s().status_message, "Ошибка соединения с сервером");
    }
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{"Ошибка соединения с сервером", ToastKind::Error}}));
    // A lost connection says nothing about the account, so the profile, the access token and the
    // stored session all stay.
    EXPECT_EQ(c.s().profile, auth().profile);
    EXPECT_EQ(c.s().access_token, "held");
    EXPECT_TRUE(c.session_stored());
}

// Every value that expect_signed_out looks at is filled first, so that each of its checks proves a
// clearing and not an empty start.
TEST(SignIn, ARejectionClearsTheSessionAndShowsTheServersText) {
    Core c;
    c.h.store_session("Steve");
    c.s().profile = auth().profile;
    c.s().access_token = "a";
    c.s().refresh_token = "r";
    c.s().avatar = ui::ImageHandle();
    c.s().welcome_overlay_visible = true;
    c.s().current_tab = Tab::Dashboard;
    c.s().status_message = "Подключаемся к QuillMarsh…";
    // The server's text is shown trimmed and with a capital first letter: "  неверный логин или
    // пароль " becomes "Неверный логин или пароль".
    Task task = c.h.send(msg::AuthFinished{err(api::ApiError::from_rejected("  неверный логин или пароль "))});
    EXPECT_EQ(task, Task::effect(fx::ClearSession{}));
    // The stored session is removed by the effect and not by the arm, so the task is settled
    // before the signed-out state is checked.
    EXPECT_TRUE(c.h.settle(std::move(task)).is_none());
    c.expect_signed_out();
    EXPECT_TRUE(c.h.keyring.secrets.empty());
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{"Неверный логин или пароль", ToastKind::Error}}));
}

// ---- a restore beside the player's own sign-in ----

enum class Answer { Success, Connection, Rejected };

// In the cases where the player has signed in, the submit flag is set as well, since the sign-in
// follows from a submit.
struct RestoreCase {
    std::string name;
    bool player_signed_in;      // the player's own sign-in succeeded before the restore answered
    bool player_submitted;      // the player submitted a sign-in after the restore started (still running)
    Answer answer;
    // Whether the restore's answer may change anything. When false, even a rejection must not
    // clear the stored session.
    bool takes_effect;
};
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreAnswer : public ::testing::TestWithParam<RestoreCase> {};

// A restore notes the number of sign-ins submitted when it starts. Here it starts at 0; a submit
// by the player raises the number to 1, and the restore's answer is then out of date and ignored,
// whether that sign-in is still running or has succeeded.
TEST_P(RestoreAnswer, GivesWayToThePlayersOwnSignIn) {
    const auto& p = GetParam();
    Core c;
    c.h.store_session("Old", "refresh-old", "client-old");
    auto stored = c.h.sessions.load();
    ASSERT_TRUE(stored && stored->has_value());
    // Has to be built before the player's submit, because it takes its snapshot of the counter and
    // the settings at this moment.
    const fx::Resume restore = c.s().session_restore(**stored);
    EXPECT_EQ(restore.sign_ins_before, 0u);
    EXPECT_EQ(restore.settings, c.s().config);

    if (p.player_submitted || p.player_signed_in) {
        (void)c.h.send(msg::LoginUsernameChanged{"Steve"});
        (void)c.h.send(msg::LoginPasswordChanged{"secret"});
        ASSERT_FALSE(c.h.send(msg::SubmitLogin{}).is_none());
    }
    if (p.player_signed_in) (void)c.sign_in(auth("Steve"));
    c.s().toasts.clear();
    // True while the player's sign-in is running and false once it has succeeded. An ignored
    // restore must keep either value; resetting it would make a running sign-in look finished.
    const bool was_in_progress = c.s().login_in_progress;
    const auto profile_before = c.s().profile;

    // Starts as a connection failure, which is also the answer of the Connection cases, and is
    // replaced for the other two.
    fx::Resume::Output output = err(api::ApiError::connection());
    if (p.answer == Answer::Success) output = auth("Old");
    if (p.answer == Answer::Rejected) output = err(api::ApiError::from_rejected("Сессия истекла"));
    // Hands the output to the launcher as the answer to exactly this restore, so the count noted
    // in it is what gets compared.
    Task task = c.h.answer(restore, std::move(output));
    EXPECT_EQ(c.h.count<fx::ClearSession>(task), p.takes_effect && p.answer == Answer::Rejected ? 1u : 0u) << task;
    task = c.h.settle(std::move(task));

    if (!p.takes_effect) {
        EXPECT_TRUE(task.is_none()) << task;
        EXPECT_EQ(c.s().profile, profile_before);
        EXPECT_EQ(c.s().login_in_progress, was_in_progress) << "the running sign-in's flag is the sign-in's";
        EXPECT_FALSE(c.s().offline);
        EXPECT_TRUE(c.s().toasts.empty());
        EXPECT_TRUE(c.session_stored()) << "the session is not cleared";
        return;
    }
    EXPECT_FALSE(c.s().login_in_progress);
    // An accepted answer is treated like that of an ordinary sign-in, so one telling sign for each
    // kind is enough here.
    switch (p.answer) {
        case Answer::Success: EXPECT_EQ(c.s().profile->name, "Old"); break;
        case Answer::Connection: EXPECT_TRUE(c.s().offline); break;
        case Answer::Rejected: EXPECT_FALSE(c.session_stored()); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SignIn, RestoreAnswer,
    ::testing::Values(RestoreCase{"alone_succeeds", false, false, Answer::Success, true},
                      RestoreCase{"alone_offline", false, false, Answer::Connection, true},
                      RestoreCase{"alone_rejected", false, false, Answer::Rejected, true},
                      RestoreCase{"rejected_while_the_players_sign_in_runs", false, true, Answer::Rejected, false},
                      RestoreCase{"offline_while_the_players_sign_in_runs", false, true, Answer::Connection, false},
                      RestoreCase{"success_while_the_players_sign_in_runs", false, true, Answer::Success, false},
                      RestoreCase{"rejected_after_the_player_signed_in", true, true, Answer::Rejected, false},
                      RestoreCase{"success_after_the_player_signed_in", true, true, Answer::Success, false}),
    [](const auto& info) { return info.param.name; });

// It is a change of the counter that matters, not its being zero. One sign-in has been submitted
// and has failed, the restore notes 1, the counter is still 1 when the answer comes, and so the
// answer applies and ends the offline state.
TEST(SignIn, ARestoreStartedAfterTheLastSubmitCountsAgain) {
    Core c;
    (void)c.h.send(msg::LoginUsernameChanged{"Steve"});
    (void)c.h.send(msg::LoginPasswordChanged{"secret"});
    (void)c.h.send(msg::SubmitLogin{});
    (void)c.h.send(msg::AuthFinished{err(api::ApiError::connection())});
    c.h.store_session("Steve");
    const fx::Resume later = c.s().session_restore(**c.h.sessions.load());
    EXPECT_EQ(later.sign_ins_before, 1u);
    (void)c.h.answer(later, auth("Steve"));
    ASSERT_TRUE(c.s().profile);
    EXPECT_FALSE(c.s().offline);
}

// ---- sign-out ----

class Logout : public ::testing::TestWithParam<bool> {};

// The player is signed out at once in memory. The request to the server is an extra that needs a
// refresh token, and its result cannot hold up the sign-out.
TEST_P(Logout, SignsOutLocallyAndTellsTheBackEndOnlyWithARefreshToken) {
    const bool with_refresh = GetParam();
    Core c;
    (void)c.h.settle(c.sign_in());
    ASSERT_TRUE(c.session_stored());
    // Removed after the sign-in has been settled, so the session is still stored and has to be
    // cleared in this round too.
    if (!with_refresh) c.s().refresh_token.reset();
    c.s().avatar = ui::ImageHandle();
    c.s().toasts.clear();
    c.s().status_message = "что-то";
    Task task = c.h.send(msg::Logout{});
    // The remembered session is forgotten first.
    std::vector<Task> expected{Task::effect(fx::ClearSession{}),
                               Task::effect(fx::FetchServers{std::string(kApi), std::nullopt})};
    // The server list is fetched again without an access token in both rounds; the sign-out
    // request, when there is one, comes last.
    if (with_refresh) expected.push_back(Task::effect(fx::SignOut{std::string(kApi), "refresh-new"}));
    EXPECT_EQ(task, Task::batch(std::move(expected)));
    (void)c.h.settle(std::move(task));
    c.expect_signed_out();
    EXPECT_EQ(c.toasts(), (std::vector<std::pair<std::string, ToastKind>>{{"Вы вышли из учетной записи", ToastKind::Info}}));
}

INSTANTIATE_TEST_SUITE_P(SignOut, Logout, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "with_refresh_token" : "without_refresh_token"; });

TEST(SignOut, AFailedNotificationIsOnlyLoggedAtDebug) {
    Core c;
    // Debug lines have to be let through for the launcher's own target, or the line this test is
    // about would never reach the capture.
    log::set_filter(*log::Filter::parse("warn,quillmarsh_launcher=debug"));
    test::LogCapture log;
    EXPECT_TRUE(c.h.send(msg::LogoutFinished{err(api::ApiError::connection())}).is_none());
    // A successful notification must log nothing, which the comparison with a single line below
    // confirms.
    EXPECT_TRUE(c.h.send(msg::LogoutFinished{ok()}).is_none());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"DEBUG Logout notification: Ошибка соединения с сервером"}));
    EXPECT_TRUE(c.s().toasts.empty());
}

// ---- the head picture ----

struct HeadCase {
    std::string name;
    std::optional<std::string> held;  // the profile held when the answer comes
    // The player named in the request. It is compared with the profile held when the answer
    // arrives, and the picture is saved under this name.
    std::string checked_for;
    bool bytes;
    bool failure = false;
    bool shown;  // saved in the cache and made the avatar
};
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

class HeadAnswer : public ::testing::TestWithParam<HeadCase> {};

// The player may sign out or change while a picture is being fetched. An answer for someone else
// must then neither replace the avatar nor be written to the cache.
TEST_P(HeadAnswer, IsSavedAndShownOnlyForThePlayerItWasFetchedFor) {
    const auto& p = GetParam();
    Core c;
    if (p.held) c.s().profile = auth(*p.held).profile;
    // Two pictures of one pixel, four bytes each, with different colours, so that the avatar seen
    // at the end tells which one was kept.
    const ui::ImageHandle old_avatar = *ui::ImageHandle::from_rgba(1, 1, std::vector<std::uint8_t>{1, 2, 3, 255});
    c.s().avatar = old_avatar;
    const ui::ImageHandle new_picture = *ui::ImageHandle::from_rgba(1, 1, std::vector<std::uint8_t>{9, 9, 9, 255});
    const fx::CheckPlayerHead check{std::string(kApi), p.checked_for, "/skins/head.png", "old-tag"};
    // An answer without bytes, tag or picture means that the picture is unchanged. The lines below
    // replace it when the case brings a new picture or a failure.
    fx::CheckPlayerHead::Output output = app::AvatarCheckResult{"/skins/head.png", std::nullopt, std::nullopt, std::nullopt};
    if (p.bytes) output = app::AvatarCheckResult{"/skins/head.png", "PNG…", "new-tag", new_picture};
    if (p.failure) output = err(api::ApiError::connection());

    Task task = c.h.answer(check, std::move(output));
    // The entity tag saved is the new one from the answer, not the "old-tag" that the request was
    // made with.
    EXPECT_EQ(task, p.shown ? Task::effect(fx::SaveAvatar{p.checked_for, "PNG…", "/skins/head.png", "new-tag"})
                            : Task::none());
    EXPECT_TRUE(c.h.pictures.saved_avatars.empty()) << "the arm writes nothing itself";
    EXPECT_TRUE(c.h.settle(std::move(task)).is_none());

    using Saved = app::fake::Pictures::SavedAvatar;
    std::vector<Saved> saved;
    if (p.shown) saved.push_back(Saved{p.checked_for, "PNG…", "/skins/head.png", "new-tag"});
    EXPECT_EQ(c.h.pictures.saved_avatars, saved);
    // The new picture becomes the avatar without waiting for its save; in all other cases the old
    // one stays, even after a failure.
    EXPECT_EQ(c.s().avatar, p.shown ? new_picture : old_avatar);
}

INSTANTIATE_TEST_SUITE_P(
    HeadPicture, HeadAnswer,
    ::testing::Values(HeadCase{"new_picture_of_the_player", "Steve", "Steve", true, false, true},
                      HeadCase{"unchanged", "Steve", "Steve", false, false, false},
                      HeadCase{"failed", "Steve", "Steve", false, true, false},
                      HeadCase{"after_the_player_signed_out", std::nullopt, "Steve", true, false, false},
                      HeadCase{"for_the_player_before_this_one", "Alex", "Steve", true, false, false}),
    [](const auto& info) { return info.param.name; });

struct HeadCountdownCase {
    std::string name;
    bool visible;
    std::uint8_t before, after;
};
void PrintTo(const HeadCountdownCase& c, std::ostream* os) { *os << c.name; }

class HeadCountdown : public ::testing::TestWithParam<HeadCountdownCase> {};

// An overlay at 0 would stay open until closed by hand, so a failed or unchanged head check has to
// start the countdown just as a new picture would.
TEST_P(HeadCountdown, StartsTheWaitingWelcomeCountdownWhateverTheAnswer) {
    const auto& p = GetParam();
    for (bool failed : {false, true}) {
        Core c;
        c.s().profile = auth().profile;
        c.s().welcome_overlay_visible = p.visible;
        c.s().welcome_overlay_countdown = p.before;
        fx::CheckPlayerHead::Output output = app::AvatarCheckResult{"/h.png", std::nullopt, std::nullopt, std::nullopt};
        if (failed) output = err(api::ApiError::connection());
        (void)c.h.answer(fx::CheckPlayerHead{std::string(kApi), "Steve", "/h.png", std::nullopt}, std::move(output));
        EXPECT_EQ(c.s().welcome_overlay_countdown, p.after) << (failed ? "failed" : "unchanged");
    }
}

// Visible at 0 means waiting and becomes 3. A countdown already at 4 is not restarted, and a
// hidden overlay is not given one.
INSTANTIATE_TEST_SUITE_P(HeadPicture, HeadCountdown,
                         ::testing::Values(HeadCountdownCase{"waiting_overlay_counts_three", true, 0, 3},
                                           HeadCountdownCase{"running_countdown_kept", true, 4, 4},
                                           HeadCountdownCase{"hidden_overlay_untouched", false, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(HeadPicture, ASignInWithAHeadAddressWaitsForTheCheckThenCountsThreeAndCloses) {
    Core c;
    // The answer is prepared beforehand, because run_until_idle carries out the sign-in's effects,
    // the head check among them, and needs something to reply with.
    c.h.script<fx::CheckPlayerHead>(app::AvatarCheckResult{"/skins/Steve.png", std::nullopt, std::nullopt, std::nullopt});
    c.h.run_until_idle(c.sign_in(auth("Steve", "/skins/Steve.png")));
    ASSERT_TRUE(c.s().welcome_overlay_visible);
    EXPECT_EQ(c.s().welcome_overlay_countdown, 3);
    // The count goes 3, 2, 1 and the third tick closes the overlay. Visibility is checked before
    // every tick, so closing too early is noticed as well.
    for (int tick = 1; tick <= 3; ++tick) {
        EXPECT_TRUE(c.s().welcome_overlay_visible) << "before tick " << tick;
        (void)c.h.send(msg::OverlayTimerTick{});
    }
    EXPECT_FALSE(c.s().welcome_overlay_visible);
}

// A test's own length replaces each of the welcome's countdowns: with an avatar held, after the head check, and
// with no head address.
TEST(HeadPicture, TheWelcomeCountsDownTheLengthATestAsksFor) {
    for (const bool avatar_held : {true, false}) {
        for (const bool head : {true, false}) {
            SCOPED_TRACE(fmt::format("avatar held {}, head address {}", avatar_held, head));
            Core c;
            // Replaces both the 4 and the 3 seconds. The countdown is held in eight bits, so the
            // length must not exceed 255.
            c.s().timed_overlay_seconds = 200;
            if (avatar_held) c.h.pictures.cached_avatars.insert("Steve");
            c.h.script<fx::CheckPlayerHead>(
                app::AvatarCheckResult{"/skins/Steve.png", std::nullopt, std::nullopt, std::nullopt});
            // Without a head address no check is requested, so the answer scripted above is simply
            // not asked for in those rounds.
            const std::optional<std::string> head_url = head ? std::optional<std::string>("/skins/Steve.png") : std::nullopt;
            c.h.run_until_idle(c.sign_in(auth("Steve", head_url)));
            ASSERT_TRUE(c.s().welcome_overlay_visible);
            EXPECT_EQ(c.s().welcome_overlay_countdown, 200);
        }
    }
}

// ---- the timed overlays ----

struct TickCase {
    std::string name;
    bool updated_visible;
    std::uint8_t updated;
    bool welcome_visible;
    std::uint8_t welcome;
    int ticks;
    bool updated_after_visible;
    std::uint8_t updated_after;
    bool welcome_after_visible;
    std::uint8_t welcome_after;
};
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class OverlayTick : public ::testing::TestWithParam<TickCase> {};

// The two overlays share one tick but not their state: each counts only while it is visible, and
// closing one doesn't affect the other.
TEST_P(OverlayTick, CountsDownEachVisibleOverlayAndClosesItAtOne) {
    const auto& p = GetParam();
    Core c;
    auto& s = c.s();
    s.updated_overlay_visible = p.updated_visible;
    s.updated_overlay_countdown = p.updated;
    s.welcome_overlay_visible = p.welcome_visible;
    s.welcome_overlay_countdown = p.welcome;
    for (int i = 0; i < p.ticks; ++i) EXPECT_TRUE(c.h.send(msg::OverlayTimerTick{}).is_none());
    EXPECT_EQ(s.updated_overlay_visible, p.updated_after_visible);
    EXPECT_EQ(s.updated_overlay_countdown, p.updated_after);
    EXPECT_EQ(s.welcome_overlay_visible, p.welcome_after_visible);
    EXPECT_EQ(s.welcome_overlay_countdown, p.welcome_after);
}

// A count of 4 stands at 1 after three ticks and is still open; the fourth closes it at 0. With 5
// and 2 running together, two ticks leave the notice at 3 and close the welcome. A visible overlay
// at 0 is not counted down, which would wrap an unsigned count round to 255, and a hidden one
// keeps its 5 or 4.
INSTANTIATE_TEST_SUITE_P(
    Overlays, OverlayTick,
    ::testing::Values(TickCase{"welcome_four_open_after_three", false, 0, true, 4, 3, false, 0, true, 1},
                      TickCase{"welcome_four_closes_on_the_fourth", false, 0, true, 4, 4, false, 0, false, 0},
                      TickCase{"zero_stays_until_closed_by_hand", false, 0, true, 0, 10, false, 0, true, 0},
                      TickCase{"hidden_overlay_does_not_count", false, 5, false, 4, 2, false, 5, false, 4},
                      TickCase{"both_count_in_one_tick", true, 5, true, 2, 2, true, 3, false, 0},
                      TickCase{"notice_closes_while_welcome_stays", true, 1, true, 0, 1, false, 0, true, 0}),
    [](const auto& info) { return info.param.name; });

// The welcome is closed first, while the notice must stay open; a single switch for both would
// fail at that point.
TEST(Overlays, CloseByHand) {
    Core c;
    c.s().welcome_overlay_visible = true;
    c.s().welcome_overlay_countdown = 4;
    c.s().updated_overlay_visible = true;
    EXPECT_TRUE(c.h.send(msg::CloseWelcomeOverlay{}).is_none());
    EXPECT_FALSE(c.s().welcome_overlay_visible);
    EXPECT_TRUE(c.s().updated_overlay_visible);
    EXPECT_TRUE(c.h.send(msg::CloseUpdatedNotice{}).is_none());
    EXPECT_FALSE(c.s().updated_overlay_visible);
}

// ---- the account effects keep their secrets out of the debug forms ----

TEST(AccountEffects, PrintNoPasswordOrToken) {
    std::ostringstream os;
    os << fx::Effect(fx::SignIn{"https://a.test", "Steve", "hunter2", "client-42"}) << "\n"
       << fx::Effect(fx::SignOut{"https://a.test", "refresh-42"}) << "\n"
       << fx::Effect(fx::RefreshForLaunch{"https://a.test", "refresh-43", "client-44", 3}) << "\n"
       << fx::Effect(fx::SaveSession{{"access-45", "refresh-45", "client-45", "t1", "t2", {"uuid-1", "Steve", {}, {}, {}}}})
       << "\n";
    config::LauncherConfig settings;
    // The client token also sits inside the settings, so saving those has to hide it too.
    settings.client_token = "client-46";
    os << fx::Effect(fx::SaveSettings{settings});
    const std::string text = os.str();
    for (const char* secret : {"hunter2", "client-42", "refresh-42", "refresh-43", "client-44", "access-45",
                               "refresh-45", "client-45", "client-46"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    // Guards against a hollow pass: an effect that printed nothing at all would hide its secrets
    // as well, so the player's name and the attempt number must still be readable.
    EXPECT_NE(text.find("Steve"), std::string::npos);
    EXPECT_NE(text.find("attempt: 3"), std::string::npos);
}

}  // namespace
}  // namespace qm
