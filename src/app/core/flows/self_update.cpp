// The self-update arms: the check's answer, the download with its progress, the health check off the GUI
// thread, the swap through the system port, and putting the update off. One self-update runs at a time, and
// nothing is installed while the launcher is busy: the restart would end the game or cut a folder move short.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/core/arms.hpp"
#include "common/log.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

constexpr std::string_view kCheckingStatus = "Проверка целостности и smoke-тест…";

// The whole percent the status shows: rounded half away from zero, nothing below 0.
long long shown_percent(float fraction) {
    const double percent = double(fraction * 100.0f);  // single precision, as the fraction itself
    if (!(percent > 0)) return 0;
    return std::llround(std::min(percent, 1e12));
}

// A verified candidate whose step ends while the launcher is busy waits, and the modal lets the player go on;
// once the launcher is idle the install starts again from the health check (`Launcher::owed_update`).
Task wait_until_idle(Launcher& s) {
    s.update_work = UpdateWork::Waiting;
    s.update_in_progress = false;
    s.update_dismissed = true;
    s.add_toast("Обновление загружено и будет установлено, когда лаунчер освободится", ToastKind::Info);
    return Task::none();
}

// A failed download, health check or swap: one Error toast (and the same line in the log), the update still
// known so that the modal offers it again.
Task fail(Launcher& s, std::string text) {
    log.warn(text);
    s.update_work = UpdateWork::None;
    s.update_in_progress = false;
    s.add_toast(text, ToastKind::Error);
    return Task::none();
}

}  // namespace

bool Launcher::busy() const {
    return running_game.has_value() || stop_requested || launching || cancelled_launch_ending() || migrating ||
           crash_report.has_value();
}

Task Launcher::owed_update() {
    if (busy()) return Task::none();
    if (update_work == UpdateWork::Waiting) {
        // The candidate waited: its digest and its health check again, then the swap.
        update_work = UpdateWork::HealthCheck;
        update_in_progress = true;
        update_progress = 1.0f;
        update_status = std::string(kCheckingStatus);
        return Task::effect(fx::CheckUpdateCandidate{update_candidate, update_job.md5});
    }
    if (update_work == UpdateWork::None && update_held) {
        update_info = std::move(*update_held);
        update_held.reset();
        update_dismissed = false;
        welcome_overlay_visible = false;
        return Task::done(msg::StartUpdate{});
    }
    return Task::none();
}

Task Launcher::Arms::operator()(msg::UpdateCheckFinished& m) {
    if (!m.result) {
        log.warn(fmt::format("Проверка обновления лаунчера завершилась с ошибкой: {}", m.result.error()));
        return Task::none();
    }
    if (!m.result.value()) {
        log.debug("Лаунчер актуален, обновлений нет");
        return Task::none();
    }
    UpdateInfo& found = *m.result.value();
    log.info(fmt::format("Найдено обновление лаунчера: remote_md5={}, size={}", found.md5, found.size));
    if (s.update_work != UpdateWork::None) {
        log.info("Обновление лаунчера уже выполняется: найденное обновление не запускается");
        return Task::none();
    }
    if (s.busy()) {
        log.info("Лаунчер занят: обновление начнётся, когда он освободится");
        s.update_held = std::move(found);
        return Task::none();
    }
    s.update_info = std::move(found);
    s.update_dismissed = false;
    s.welcome_overlay_visible = false;
    return Task::done(msg::StartUpdate{});
}

Task Launcher::Arms::operator()(msg::StartUpdate&) {
    if (!s.update_info) return Task::none();
    if (s.update_work != UpdateWork::None) {
        log.info("Обновление лаунчера уже выполняется: повторный запуск пропущен");
        return Task::none();
    }
    s.update_in_progress = true;
    s.update_progress = 0;
    s.update_status = "Подключение к серверу обновлений…";
    s.welcome_overlay_visible = false;
    s.update_work = UpdateWork::Downloading;
    s.update_job = *s.update_info;
    return Task::effect(fx::DownloadUpdate{s.config.normalized_api_url(), s.update_job});
}

Task Launcher::Arms::operator()(msg::UpdateDownloadProgress& m) {
    if (s.update_work != UpdateWork::Downloading) return Task::none();
    s.update_progress = m.fraction;
    s.update_status = fmt::format("Загрузка обновления… {}%", shown_percent(m.fraction));
    return Task::none();
}

Task Launcher::Arms::operator()(msg::UpdateDownloadFinished& m) {
    if (s.update_work != UpdateWork::Downloading) return Task::none();
    if (!m.result) return fail(s, fmt::format("Ошибка загрузки обновления: {}", m.result.error()));
    s.update_candidate = std::move(m.result).value();
    s.update_progress = 1.0f;
    s.update_status = std::string(kCheckingStatus);
    if (s.busy()) return wait_until_idle(s);
    s.update_work = UpdateWork::HealthCheck;
    return Task::effect(fx::CheckUpdateCandidate{s.update_candidate, s.update_job.md5});
}

Task Launcher::Arms::operator()(msg::UpdateHealthCheckFinished& m) {
    if (s.update_work != UpdateWork::HealthCheck) return Task::none();
    if (!m.result) return fail(s, fmt::format("Сбой проверки новой версии: {}", m.result.error()));
    if (s.busy()) return wait_until_idle(s);
    s.update_status = "Перезапуск лаунчера…";
    // On success the swap starts the new build and ends this process; only a failure answers.
    return Task::effect(fx::InstallUpdate{s.update_candidate, s.update_job.md5});
}

Task Launcher::Arms::operator()(msg::UpdateInstallFailed& m) {
    if (s.update_work != UpdateWork::HealthCheck) return Task::none();
    return fail(s, fmt::format("Не удалось применить обновление: {}", m.error));
}

Task Launcher::Arms::operator()(msg::DismissUpdate&) {
    s.update_dismissed = true;
    return Task::none();
}

}  // namespace qm::app
