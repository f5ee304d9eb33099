// The launch, game and recent-servers arms: a play request through its refusals and the token refresh to the
// launch pipeline, the pipeline's events, the cancel, the stop and the game timer.
//
// Launch attempts are numbered. Every refresh answer and every pipeline message carries its attempt, so a
// cancelled attempt can never drive the next one; and a new launch waits until the earlier attempt is over
// (its refresh answered, its pipeline reported the game's end or a failure, or its stream ended), because a
// cancelled pipeline finishes the stage it is in and two mirrors must never share one build folder. Meanwhile
// the launch overlay stays and says that the cancelled launch is ending. A refresh answer also carries the
// session it was started for: one that answers after a sign-out, or after another sign-in, is dropped.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "app/core/arms.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "main/system_memory.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

constexpr std::string_view kSignInFirst = "Необходимо войти в учетную запись перед запуском";
constexpr std::string_view kServersNotLoaded = "Список серверов еще не загружен";
constexpr std::string_view kDownloadMark = " (загрузка)";

// Each synchronisation stage's progress fills the range from its own status to the next one.
struct StageRange {
    float from;
    float to;
    float at(float ratio) const { return from + (to - from) * ratio; }
};
constexpr StageRange kJavaRange{0.20f, 0.35f};
constexpr StageRange kAssetsRange{0.35f, 0.60f};
constexpr StageRange kClientFilesRange{0.60f, 0.95f};

std::string without_download_marks(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(kDownloadMark, at);
        shown.append(text.substr(at, found - at));
        if (found == std::string_view::npos) return shown;
        at = found + kDownloadMark.size();
    }
}

// The launch stopped before its pipeline started: the overlay goes away and the attempt is over.
void end_unstarted_launch(Launcher& s) {
    s.launching = false;
    s.launch_status.clear();
    s.launch_attempt_open = false;
}

}  // namespace

Task Launcher::start_game_launch() {
    if (!profile) {
        current_tab = Tab::Auth;
        add_toast(kSignInFirst, ToastKind::Warning);
        return Task::none();
    }
    if (running_game) {
        add_toast("Игра уже запущена! Закройте предыдущий сеанс перед новым запуском", ToastKind::Warning);
        return Task::none();
    }
    if (launching || launch_attempt_open) {
        add_toast("Запуск сборки уже выполняется", ToastKind::Info);
        return Task::none();
    }
    // The pipeline writes into the game folder that a move is copying away.
    if (migrating) {
        add_toast("Запуск невозможен во время переноса файлов игры", ToastKind::Warning);
        return Task::none();
    }
    if (selected_server >= servers.size()) {
        add_toast(kServersNotLoaded, ToastKind::Warning);
        return Task::none();
    }

    launching = true;
    launch_status = "Обновление сессии авторизации…";
    launch_progress = 0.02f;
    sync_progress.reset();
    ++launch_attempt;
    launch_attempt_open = true;
    launch_attempt_cancelled = false;
    launch_stage_from = 0;

    // Without a token in the state the remembered session's is taken (msg::SessionLoaded), then the refresh.
    if (!refresh_token) return Task::effect(fx::LoadSession{msg::SessionFor::Launch, launch_attempt});
    return refresh_before_launch(refresh_token);
}

Task Launcher::refresh_before_launch(std::optional<std::string> refresh) {
    if (refresh)
        return Task::effect(
            fx::RefreshForLaunch{config.normalized_api_url(), std::move(*refresh), config.client_token, launch_attempt,
                                 session_number});
    if (access_token) return execute_launch_pipeline();

    end_unstarted_launch(*this);
    current_tab = Tab::Auth;
    add_toast(kSignInFirst, ToastKind::Warning);
    return Task::none();
}

Task Launcher::launch_with_stored_session(std::uint64_t attempt,
                                          Result<std::optional<session::StoredSession>, std::string> stored) {
    // A store that cannot be read only means there is no remembered token to refresh.
    if (!stored) log.warn(fmt::format("Не удалось прочитать сохранённую сессию: {}", stored.error()));
    if (attempt != launch_attempt) return Task::none();
    // Cancelled while the store answered: the attempt ends here.
    if (!launching) {
        launch_attempt_open = false;
        return Task::none();
    }
    std::optional<std::string> refresh;
    if (stored && *stored) refresh = std::move((*stored)->refresh_token);
    return refresh_before_launch(std::move(refresh));
}

std::optional<std::uint16_t> Launcher::launch_memory_for_selection() {
    if (memory_error) {
        end_unstarted_launch(*this);
        add_toast(*memory_error, ToastKind::Error);
        return std::nullopt;
    }
    if (selected_server >= servers.size()) {
        end_unstarted_launch(*this);
        add_toast(kServersNotLoaded, ToastKind::Warning);
        return std::nullopt;
    }
    const ServerDisplay& row = servers[selected_server];
    auto memory = system_memory::launch_memory_mb(config.memory_mb, row.minimum_ram_gb, max_memory_mb);
    if (!memory) {
        end_unstarted_launch(*this);
        add_toast(memory.error(), ToastKind::Error);
        return std::nullopt;
    }
    if (!profile) {
        end_unstarted_launch(*this);
        return std::nullopt;
    }
    return *memory;
}

Task Launcher::execute_launch_pipeline() {
    if (!launch_memory_for_selection()) return Task::none();
    // The pipeline follows once the server's optional mods are read (msg::ServerSettingsLoaded).
    const ServerDisplay& row = servers[selected_server];
    launch_attempt_open = true;
    return Task::effect(fx::LoadServerSettings{config.game_directory, row.slug,
                                               row.recommended_ram_gb.value_or(row.minimum_ram_gb),
                                               msg::ServerSettingsFor::Launch, launch_attempt});
}

Task Launcher::launch_with_server_settings(std::uint64_t attempt, std::string_view slug,
                                           const config::ServerConfig& server_settings) {
    if (attempt != launch_attempt) return Task::none();
    // Cancelled while the settings were read: the attempt ends here.
    if (!launching) {
        launch_attempt_open = false;
        return Task::none();
    }
    const auto memory = launch_memory_for_selection();
    if (!memory) return Task::none();
    const ServerDisplay row = servers[selected_server];
    // The selection moved while the settings were read: they are another server's.
    if (row.slug != slug) {
        end_unstarted_launch(*this);
        add_toast(kServersNotLoaded, ToastKind::Warning);
        return Task::none();
    }

    launch_status = fmt::format("Инициализация запуска сборки {}…", row.name);
    launch_progress = std::max(launch_progress, 0.04f);
    sync_progress.reset();
    if (config.debug_mode) {
        debug_console_open = true;
        debug_auto_scroll = true;
        debug_log.clear();
    }

    runner::LaunchParams params;
    params.api_base_url = config.normalized_api_url();
    params.game_directory = config.game_directory;
    params.server_slug = row.slug;
    params.server_name = row.name;
    params.minecraft_version = row.minecraft_version;
    params.player_name = profile->name;
    params.player_uuid = profile->id;
    params.access_token = access_token.value_or(std::string());
    params.optional_mods = server_settings.optional_mods;
    params.memory_mb = *memory;

    launch_cancel = runner::make_cancel_flag();
    launch_attempt_open = true;
    return Task::effect(fx::LaunchPipeline{std::move(params), launch_cancel, launch_attempt});
}

// ---- arms ----

Task Launcher::Arms::operator()(msg::Play&) { return s.start_game_launch(); }

Task Launcher::Arms::operator()(msg::PlayServer& m) {
    if (m.index < s.servers.size()) s.selected_server = m.index;
    return s.start_game_launch();
}

Task Launcher::Arms::operator()(msg::LaunchAuthRefreshed& m) {
    const bool current = m.attempt == s.launch_attempt;
    // Only the current attempt, still launching, goes on to its pipeline; a cancelled or earlier one ends here.
    const bool goes_on = current && s.launching;
    if (current) s.launch_attempt_open = false;
    // The player has signed out, or signed in again, since this refresh started: its tokens, and its rejection,
    // belong to a session that is over. Taking them would sign the player back in and store the session again.
    if (m.session != s.session_number) {
        if (current) end_unstarted_launch(s);
        return Task::none();
    }

    if (m.result) {
        const api::AuthResponse& answer = *m.result;
        s.offline = false;
        s.profile = answer.profile;
        s.access_token = answer.access_token;
        s.refresh_token = answer.refresh_token;
        s.config.client_token = answer.client_token;
        // Without "remember me" a session remembered earlier is still kept up to date.
        return Task::batch({Task::effect(fx::SaveSettings{s.config}),
                            Task::effect(fx::SaveSession{answer, !s.remember_me}),
                            goes_on ? s.execute_launch_pipeline() : Task::none()});
    }
    if (!current) return Task::none();

    const api::ApiError& error = m.result.error();
    if (error.is_connection()) {
        if (s.access_token) {
            if (!goes_on) return Task::none();
            log.warn("Не удалось связаться с сервером для обновления токена перед запуском, используем сохраненный токен");
            return s.execute_launch_pipeline();
        }
        end_unstarted_launch(s);
        s.add_toast("Ошибка соединения с сервером авторизации", ToastKind::Error);
        return Task::none();
    }
    end_unstarted_launch(s);
    Task cleared = s.sign_out_locally();
    s.status_message = error.text();
    s.add_toast(fmt::format("Ошибка авторизации: {}", error.text()), ToastKind::Error);
    return cleared;
}

namespace {

// The arms of the pipeline's events of the current, uncancelled attempt: one per kind of event.
struct PipelineEventArms {
    Launcher& s;
    ports::Ports& ports;

    Task operator()(const runner::LaunchEvent::Status& e) const {
        s.launch_status = e.text;
        s.launch_progress = std::max(s.launch_progress, e.progress);
        s.launch_stage_from = e.progress;
        s.sync_progress.reset();
        if (s.config.debug_mode) s.debug_log.append(fmt::format("[QuillMarsh] {}", e.text));
        return Task::none();
    }

    Task operator()(const runner::LaunchEvent::SyncProgress& e) const {
        const sync::SyncProgress& p = e.progress;
        const float ratio = static_cast<float>(p.done) / static_cast<float>(std::max<decltype(p.total)>(p.total, 1));
        float progress = 0;
        if (p.message.starts_with("Java")) {
            const char* phase = p.message.find("(загрузка)") != std::string::npos ? "Загрузка"
                                : p.message.find("проверка запуска") != std::string::npos ? "Проверка"
                                                                                       : "Валидация";
            s.launch_status = fmt::format("{} ({}/{}): {}", phase, p.done, p.total, without_download_marks(p.message));
            progress = kJavaRange.at(ratio);
        } else {
            s.launch_status = fmt::format("Синхронизация файлов ({}/{}): {}", p.done, p.total, p.message);
            progress = (s.launch_stage_from >= kClientFilesRange.from ? kClientFilesRange : kAssetsRange).at(ratio);
        }
        s.launch_progress = std::max(s.launch_progress, progress);
        s.sync_progress = p;
        return Task::none();
    }

    Task operator()(const runner::LaunchEvent::GameOutput& e) const {
        s.debug_log.append(e.line);
        return Task::none();
    }

    Task operator()(const runner::LaunchEvent::Started& e) const {
        s.recent_servers.record(e.server_slug);
        Task save = Task::effect(fx::SaveRecentServers{s.recent_servers});
        s.launching = false;
        s.launch_cancel.reset();
        s.sync_progress.reset();
        s.running_game = RunningGame{e.server_name, ports.clock.now(), 0, e.pid};
        if (s.config.debug_mode) s.debug_log.append(fmt::format("[QuillMarsh] Игровой процесс запущен (PID: {})", e.pid));
        s.add_toast(fmt::format("Игра запущена ({}) — PID: {}", e.server_name, e.pid), ToastKind::Success);
        // Outside debug mode the launcher gets out of the way: to the tray icon once it is shown (the answer
        // hides the window, or minimises it when there is no icon).
        if (s.config.debug_mode) return save;
        if (s.tray) return Task::batch({std::move(save), s.hide_launcher()});
        return Task::batch({std::move(save), s.show_tray()});
    }

    Task operator()(const runner::LaunchEvent::Exited& e) const {
        const bool stopped = s.stop_requested;
        s.stop_requested = false;
        s.running_game.reset();
        if (s.config.debug_mode) {
            s.debug_log.append(fmt::format("[QuillMarsh] Игровой процесс завершился с кодом {}", e.info.exit_code));
            if (s.debug_log.dirty && s.debug_console_open) s.rebuild_debug_log_content();
        }
        if (stopped) {
            s.add_toast("Процесс игры успешно остановлен", ToastKind::Info);
        } else if (e.info.success) {
            s.add_toast("Игра успешно завершена", ToastKind::Info);
        } else {
            show_crash_report(e.info);
            s.add_toast("Процесс игры аварийно завершился", ToastKind::Error);
        }
        Task icon = s.hide_tray();
        return Task::batch({std::move(icon), s.config.debug_mode ? Task::none() : s.show_launcher()});
    }

    Task operator()(const runner::LaunchEvent::Failed& e) const {
        s.launching = false;
        s.launch_cancel.reset();
        s.sync_progress.reset();
        if (s.config.debug_mode) s.debug_log.append(fmt::format("[QuillMarsh ОШИБКА] {}", e.text));
        s.add_toast(fmt::format("Сбой запуска: {}", e.text), ToastKind::Error);
        return Task::none();
    }

    // The crash report of a game that ended abnormally: the selected server's name, its output as presented
    // for the report's view, and the exit code.
    void show_crash_report(const runner::ProcessExitInfo& info) const {
        std::string name = s.selected_server < s.servers.size() ? s.servers[s.selected_server].name
                                                                : std::string("Minecraft");
        Presentation shown = ports.presenter.present(text::join_lines(info.lines));
        s.crash_log = EditorContent(std::move(shown.text));
        s.crash_log_spans = std::move(shown.spans);
        s.crash_report = CrashReportInfo{std::move(name), info.lines, info.exit_code};
    }
};

}  // namespace

Task Launcher::Arms::operator()(msg::LaunchPipelineEvent& m) {
    if (m.attempt != s.launch_attempt) return Task::none();
    const runner::LaunchEvent& event = m.event;
    if (event.is<runner::LaunchEvent::Exited>() || event.is<runner::LaunchEvent::Failed>())
        s.launch_attempt_open = false;

    if (s.launch_cancel && s.launch_cancel->load()) {
        // A game whose start overtook the cancel is stopped here: nothing else would ever know of it.
        if (const auto* started = std::get_if<runner::LaunchEvent::Started>(&event.value)) {
            log.info(fmt::format("Запуск отменен: игровой процесс {} остановлен", started->pid));
            return Task::effect(fx::StopGame{started->pid});
        }
        return Task::none();
    }
    return std::visit(PipelineEventArms{s, ports}, event.value);
}

Task Launcher::Arms::operator()(msg::LaunchStreamEnded& m) {
    if (m.attempt == s.launch_attempt) s.launch_attempt_open = false;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::CancelLaunch&) {
    if (s.launch_cancel) s.launch_cancel->store(true, std::memory_order_relaxed);
    if (s.launch_attempt_open) s.launch_attempt_cancelled = true;
    s.launching = false;
    s.launch_status.clear();
    s.launch_progress = 0;
    s.sync_progress.reset();
    s.add_toast("Запуск сборки отменен", ToastKind::Info);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::StopGame&) { return s.stop_running_game(); }

Task Launcher::Arms::operator()(msg::GameTimerTick& m) {
    if (!s.running_game) return Task::none();
    const auto since = m.at - s.running_game->started_at;
    s.running_game->elapsed_secs =
        since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    return Task::none();
}

Task Launcher::Arms::operator()(msg::RecentServersSaved& m) {
    if (m.result) return Task::none();
    log.warn(fmt::format("Не удалось сохранить историю серверов: {}", m.result.error()));
    s.add_toast("Не удалось сохранить последние серверы", ToastKind::Warning);
    return Task::none();
}

}  // namespace qm::app
