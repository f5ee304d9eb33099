#include "app/core/launcher.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/core/arms.hpp"
#include "common/log.hpp"
#include "common/memory_rule.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/version.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

constexpr std::string_view kLaunchOption = "--launch";
constexpr std::uint16_t kLeastMemoryMb = memory_rule::kLeastMb;
constexpr std::uint8_t kUpdatedNoticeSeconds = 5;
constexpr std::string_view kSettingsReset = "Не удалось загрузить настройки: применены значения по умолчанию";

bool has_argument(const std::vector<std::string>& arguments, std::string_view wanted) {
    return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

// A launch value is taken when it is not empty and is no option of its own.
bool usable_launch_value(std::string_view value) { return !value.empty() && !text::starts_with(value, "--"); }

}  // namespace

std::optional<std::string> launch_request(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view arg = arguments[i];
        if (arg == kLaunchOption) {
            // The bare option ends the scan whether or not the next argument is usable.
            if (i + 1 < arguments.size() && usable_launch_value(arguments[i + 1])) return arguments[i + 1];
            return std::nullopt;
        }
        if (arg.size() > kLaunchOption.size() && text::starts_with(arg, kLaunchOption) && arg[kLaunchOption.size()] == '=') {
            auto value = arg.substr(kLaunchOption.size() + 1);
            if (usable_launch_value(value)) return std::string(value);
        }
    }
    return std::nullopt;
}

std::pair<Launcher, Task> Launcher::boot(ports::Ports ports) {
    Launcher s(ports);

    auto loaded = ports.settings.load();
    s.config = loaded ? std::move(loaded).value() : ports.settings.defaults();
    // The defaults replace the game folder, the back-end address and the client token the player had: the
    // player hears of it, and where the old file was kept.
    std::optional<std::string> settings_reset;
    if (!loaded) {
        const auto& kept = loaded.error().kept_copy;
        settings_reset = kept ? fmt::format("{}, прежний файл сохранён как {}", kSettingsReset,
                                            text::sanitize_utf8(paths::to_utf8(*kept)))
                              : std::string(kSettingsReset);
    }

    const auto arguments = ports.system.arguments();
    s.pending_launch = launch_request(arguments);

    if (auto limit = ports.system.maximum_memory_mb()) {
        s.max_memory_mb = std::max(*limit, kLeastMemoryMb);
    } else {
        s.max_memory_mb = kLeastMemoryMb;
        s.memory_error = std::move(limit).error();
    }
    // A memory beyond what this machine allows, or a start of another version, is written back once.
    bool save_settings = false;
    if (auto memory = std::clamp(s.config.memory_mb, kLeastMemoryMb, s.max_memory_mb); memory != s.config.memory_mb) {
        s.config.memory_mb = memory;
        save_settings = true;
    }

    const bool updated_start = has_argument(arguments, "--updated");
    const std::string version(qm::launcher_version());
    const bool version_changed = s.config.last_version && *s.config.last_version != version;
    if (!s.config.last_version || version_changed) {
        s.config.last_version = version;
        save_settings = true;
    }
    // A settings file without a last version is a first start, not an update.
    s.just_updated = updated_start || version_changed;

    Task restore;
    if (auto stored = ports.sessions.load(); stored && stored->has_value()) {
        auto& session = **stored;
        s.avatar = ports.pictures.cached_avatar(session.metadata.profile_name);
        s.status_message = "Восстановление сессии...";
        s.login_in_progress = true;
        s.restoring_session = true;
        restore = Task::effect(fx::Resume{s.config, std::move(session)});
    }

    const std::string api_url = s.config.normalized_api_url();
    Task first = Task::batch({
        save_settings ? Task::effect(fx::SaveSettings{s.config}) : Task::none(),
        std::move(restore),
        Task::effect(fx::FetchServers{api_url, std::nullopt}),
        Task::effect(fx::FetchDashboardNews{api_url}),
        Task::effect(fx::CheckForUpdate{api_url}),
        Task::effect(fx::QueryLatestWindow{}),
    });

    if (has_argument(arguments, "--rolled-back")) {
        s.toasts.push_back(Toast{"Обнаружен сбой обновления: выполнен откат к предыдущей рабочей версии",
                                 ports.clock.now() + kRollbackToastLife, 1, ToastKind::Warning});
        s.next_toast_id = 2;
    }
    if (settings_reset) s.add_toast(*settings_reset, ToastKind::Warning);

    s.game_directory_input = text::sanitize_utf8(paths::to_utf8(s.config.game_directory));

    if (auto recent = ports.recent_servers.load()) {
        s.recent_servers = std::move(recent).value();
    } else {
        log.warn(fmt::format("Не удалось загрузить историю серверов: {}", recent.error().text()));
    }

    s.logos = ports.pictures.logos(1.0f);
    s.data_dir = ports.system.data_dir();
    s.home_dir = ports.system.home_dir();
    s.default_settings = ports.settings.defaults();
    s.updated_overlay_visible = s.just_updated;
    s.timed_overlay_seconds = ports.system.timed_overlay_seconds();
    s.updated_overlay_countdown = s.just_updated ? s.timed_overlay_seconds.value_or(kUpdatedNoticeSeconds) : 0;
    return {std::move(s), std::move(first)};
}

Task Launcher::update(Message message) {
    Task task = std::visit(Arms{*this, *ports_}, message);
    // The one place that starts the self-update's work once the launcher is idle again.
    if (Task owed = owed_update(); !owed.is_none()) return Task::batch({std::move(task), std::move(owed)});
    return task;
}

}  // namespace qm::app
