// The sign-in form, the answers of a sign-in and of a session restore, the sign-out, the player's head picture
// and the two timed overlays that follow a sign-in or a self-update.
#include <fmt/format.h>

#include "app/core/arms.hpp"
#include "common/log.hpp"
#include "common/text.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

constexpr std::string_view kUsernameInput = "auth-username";
constexpr std::string_view kPasswordInput = "auth-password";
constexpr std::string_view kConnectionFailed = "Ошибка соединения с сервером";

// The welcome overlay's countdowns: with an avatar already held, and once the head check has answered.
constexpr std::uint8_t kWelcomeWithAvatar = 4;
constexpr std::uint8_t kWelcomeAfterHeadCheck = 3;

Task focus(std::string_view id) { return Task::widget({ui::WidgetOperation::Kind::Focus, std::string(id), {}}); }
Task focus_step(ui::WidgetOperation::Kind kind) { return Task::widget({kind, {}, {}}); }

// Overwrites the secret's bytes before it is emptied, so that the freed text no longer holds it. The writes go
// through a volatile pointer: a plain fill before `clear` is a dead store the compiler may drop.
void wipe(std::string& secret) {
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

// One second of a timed overlay: above 1 it counts down, at 1 the overlay closes, 0 runs no countdown.
void count_down(bool& visible, std::uint8_t& countdown) {
    if (!visible || countdown == 0) return;
    if (--countdown == 0) visible = false;
}

}  // namespace

fx::Resume Launcher::session_restore(session::StoredSession stored) const {
    return fx::Resume{config, std::move(stored), sign_ins_submitted};
}

// ---- the form ----

Task Launcher::Arms::operator()(msg::TabKeyPressed& m) {
    if (s.current_tab != Tab::Auth) return Task::none();
    return focus_step(m.shift ? ui::WidgetOperation::Kind::FocusPrevious : ui::WidgetOperation::Kind::FocusNext);
}

Task Launcher::Arms::operator()(msg::LoginUsernameChanged& m) {
    s.login_username = std::move(m.text);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::LoginPasswordChanged& m) {
    s.login_password = std::move(m.text);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::FocusLoginUsername&) { return focus(kUsernameInput); }
Task Launcher::Arms::operator()(msg::FocusLoginPassword&) { return focus(kPasswordInput); }

Task Launcher::Arms::operator()(msg::TogglePasswordVisibility&) {
    s.password_visible = !s.password_visible;
    return focus(kPasswordInput);
}

Task Launcher::Arms::operator()(msg::ToggleRememberMe& m) {
    s.remember_me = m.on;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::SubmitLogin&) {
    if (s.login_in_progress) return Task::none();
    const std::string_view username = text::trim(s.login_username);
    if (username.empty() || s.login_password.empty()) {
        s.status_message.clear();
        s.add_toast("Введите логин и пароль", ToastKind::Warning);
        return Task::none();
    }
    s.login_in_progress = true;
    s.status_message = "Подключаемся к QuillMarsh…";
    ++s.sign_ins_submitted;
    return Task::effect(
        fx::SignIn{s.config.normalized_api_url(), std::string(username), s.login_password, s.config.client_token});
}

// ---- the answers of a sign-in and of a restore ----

Task Launcher::Arms::operator()(msg::AuthFinished& m) {
    // The player's own attempt always wins: a restore that answers once a profile is held, or after the player
    // submitted a sign-in of their own, would otherwise sign out the player who has just signed in, clear the
    // session that sign-in saved, or end the running sign-in's wait.
    if (m.origin == msg::AuthOrigin::Restore && (s.profile || m.sign_ins_before != s.sign_ins_submitted))
        return Task::none();
    s.login_in_progress = false;
    s.restoring_session = false;
    const std::string api_url = s.config.normalized_api_url();

    if (!m.result) {
        const api::ApiError& error = m.result.error();
        if (error.is_connection()) {
            const bool was_offline = s.offline;
            s.offline = true;
            s.reconnect_countdown = 5;
            s.status_message = kConnectionFailed;
            if (!was_offline) s.add_toast(kConnectionFailed, ToastKind::Error);
            return Task::none();
        }
        Task cleared = s.sign_out_locally();
        s.status_message.clear();
        s.add_toast(error.text(), ToastKind::Error);
        return cleared;
    }

    api::AuthResponse& answer = *m.result;
    s.offline = false;
    wipe(s.login_password);
    ++s.session_number;
    s.profile = answer.profile;
    s.access_token = answer.access_token;
    s.refresh_token = answer.refresh_token;
    // Saved even without "remember me": the back end ties the next sign-in to this client token.
    s.config.client_token = answer.client_token;
    Task saves = Task::batch({Task::effect(fx::SaveSettings{s.config}),
                              s.remember_me ? Task::effect(fx::SaveSession{answer}) : Task::none()});
    s.current_tab = Tab::Dashboard;
    s.status_message.clear();

    const std::string& name = answer.profile.name;
    if (s.just_updated) {
        s.welcome_overlay_visible = false;
        s.welcome_overlay_countdown = 0;
        s.add_toast(fmt::format("С возвращением, {}!", name), ToastKind::Success);
    } else if (s.update_in_progress || (s.update_info && !s.update_dismissed)) {
        // The update modal takes the screen: no welcome over it.
        s.welcome_overlay_visible = false;
        s.welcome_overlay_countdown = 0;
    } else {
        s.welcome_overlay_visible = true;
        if (!s.avatar) s.avatar = std::move(m.cached_avatar);
        s.welcome_overlay_countdown = s.avatar ? s.timed_overlay_seconds.value_or(kWelcomeWithAvatar) : 0;
        s.add_toast(fmt::format("Добро пожаловать, {}!", name), ToastKind::Success);
    }

    Task catalogue = Task::effect(fx::FetchServers{api_url, answer.access_token});
    if (const auto& head_url = answer.profile.head_url) {
        return Task::batch({std::move(saves), std::move(catalogue),
                            Task::effect(fx::CheckPlayerHead{api_url, name, *head_url, std::move(m.cached_avatar_etag)})});
    }
    // No head check to wait for: the countdown starts now.
    if (!s.just_updated && s.welcome_overlay_countdown == 0)
        s.welcome_overlay_countdown = s.timed_overlay_seconds.value_or(kWelcomeAfterHeadCheck);
    return Task::batch({std::move(saves), std::move(catalogue)});
}

// ---- sign-out ----

Task Launcher::sign_out_locally() {
    ++session_number;
    profile.reset();
    access_token.reset();
    refresh_token.reset();
    avatar.reset();
    welcome_overlay_visible = false;
    current_tab = Tab::Auth;
    return Task::effect(fx::ClearSession{});
}

Task Launcher::Arms::operator()(msg::Logout&) {
    std::optional<std::string> refresh_token = std::exchange(s.refresh_token, std::nullopt);
    Task cleared = s.sign_out_locally();
    s.status_message.clear();
    s.add_toast("Вы вышли из учетной записи", ToastKind::Info);
    const std::string api_url = s.config.normalized_api_url();
    Task catalogue = Task::effect(fx::FetchServers{api_url, std::nullopt});
    if (!refresh_token) return Task::batch({std::move(cleared), std::move(catalogue)});
    return Task::batch({std::move(cleared), std::move(catalogue),
                        Task::effect(fx::SignOut{api_url, std::move(*refresh_token)})});
}

Task Launcher::Arms::operator()(msg::LogoutFinished& m) {
    if (!m.result) log.debug(fmt::format("Logout notification: {}", m.result.error().text()));
    return Task::none();
}

// A session that could not be written is only not remembered (a keyring prompt the user cancelled, a locked
// store): the player stays signed in, and the next start shows the sign-in form.
Task Launcher::Arms::operator()(msg::SessionSaved& m) {
    if (!m.result) log.warn(fmt::format("Не удалось сохранить сессию: {}", m.result.error()));
    return Task::none();
}

// A store that cannot be cleared keeps a session the next start will try and the back end will refuse.
Task Launcher::Arms::operator()(msg::SessionCleared& m) {
    if (!m.result) log.warn(fmt::format("Не удалось удалить сохранённую сессию: {}", m.result.error()));
    return Task::none();
}

// ---- the head picture ----

Task Launcher::Arms::operator()(msg::PlayerHeadCheckFinished& m) {
    // A check started for another player (one who has signed out since) must not put that head back.
    Task save;
    if (m.result && m.result->bytes && s.profile && s.profile->name == m.player) {
        AvatarCheckResult& found = *m.result;
        save = Task::effect(fx::SaveAvatar{m.player, std::move(*found.bytes), found.url, found.etag});
        if (found.picture) s.avatar = std::move(*found.picture);
    }
    if (s.welcome_overlay_visible && s.welcome_overlay_countdown == 0)
        s.welcome_overlay_countdown = s.timed_overlay_seconds.value_or(kWelcomeAfterHeadCheck);
    return save;
}

// ---- the timed overlays ----

Task Launcher::Arms::operator()(msg::CloseWelcomeOverlay&) {
    s.welcome_overlay_visible = false;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::CloseUpdatedNotice&) {
    s.updated_overlay_visible = false;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::OverlayTimerTick&) {
    count_down(s.updated_overlay_visible, s.updated_overlay_countdown);
    count_down(s.welcome_overlay_visible, s.welcome_overlay_countdown);
    return Task::none();
}

}  // namespace qm::app
