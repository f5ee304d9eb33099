// The settings page, game-folder and folder-move arms. A new game folder is applied only by moving the game's
// files there: the settings naming it are written once the move has finished.
#include <fmt/format.h>

#include <algorithm>

#include "app/core/arms.hpp"
#include "common/log.hpp"
#include "common/memory_rule.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

const log::Logger log{"quillmarsh_launcher::app"};

constexpr std::uint16_t kLeastMemoryMb = memory_rule::kLeastMb;
constexpr std::string_view kFolderNotAbsolute = "Укажите полный путь к директории игры";

// Text for the input field and nothing else: the path itself stays in the config or in the move's
// effect, since sanitizing may change a name that is not valid UTF-8.
std::string folder_text(const fs::path& folder) { return text::sanitize_utf8(paths::to_utf8(folder)); }

}  // namespace

// Starts a move or refuses it with a warning. The config keeps naming the old folder throughout,
// and only the finishing `msg::MigrationEvent` changes it, so a failed move needs no rollback of
// the settings.
Task Launcher::trigger_game_dir_migration(fs::path new_folder) {
    // The game and the launch pipeline write into the game folder, and two moves would split it in three.
    if (running_game) {
        add_toast("Перемещение директории невозможно во время запущенной игры!", ToastKind::Warning);
        return Task::none();
    }
    if (launching) {
        add_toast("Перемещение директории невозможно во время запуска игры!", ToastKind::Warning);
        return Task::none();
    }
    if (migrating) {
        add_toast("Перенос файлов уже выполняется", ToastKind::Warning);
        return Task::none();
    }
    // Set before the effect is handed out, so a second request is refused from here on. It also
    // makes `busy()` true, which holds back a self-update until the finishing event clears it.
    migrating = true;
    // A copy, because the path itself is moved into the effect below.
    migration_target = new_folder;
    migration_progress.reset();
    return Task::effect(fx::MoveGameFolder{config.game_directory, std::move(new_folder), data_dir});
}

Task Launcher::Arms::operator()(msg::GameDirectoryChanged& m) {
    s.game_directory_input = std::move(m.text);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::PickGameDirectory&) { return Task::effect(fx::PickGameFolder{}); }

Task Launcher::Arms::operator()(msg::GameDirectoryPicked& m) {
    // No folder was picked, so the input field and the config stay as they are.
    if (!m.folder) return Task::none();
    s.game_directory_input = folder_text(*m.folder);
    // Picking the current folder only rewrites the input field. Any other folder starts the move
    // right away, without waiting for `msg::SaveSettings`.
    if (paths::same_path(*m.folder, s.config.game_directory)) return Task::none();
    return s.trigger_game_dir_migration(std::move(*m.folder));
}

Task Launcher::Arms::operator()(msg::OpenClientsDirectory&) {
    return Task::effect(fx::OpenFolder{{}, s.config.game_directory / "clients"});
}

Task Launcher::Arms::operator()(msg::OpenGameDirectory&) {
    return Task::effect(fx::OpenFolder{{}, s.config.game_directory});
}

Task Launcher::Arms::operator()(msg::MemoryChanged& m) {
    // Changes the config in memory only; `msg::SaveSettings` writes it out. `std::clamp` requires
    // `max_memory_mb` to be no lower than `kLeastMemoryMb`.
    s.config.memory_mb = std::clamp(m.mb, kLeastMemoryMb, s.max_memory_mb);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::SaveSettings&) {
    // Clamped again because the config's value need not have come through `msg::MemoryChanged`.
    s.config.memory_mb = std::clamp(s.config.memory_mb, kLeastMemoryMb, s.max_memory_mb);
    const std::string wanted(text::trim(s.game_directory_input));
    // A blank field means the folder is left as it is, and the other settings are still saved.
    if (!wanted.empty()) {
        // A relative folder would be taken against the folder the launcher happens to start from: refused
        // before anything is saved or moved, "~/…" taken in the home folder.
        auto folder = config::absolute_game_folder(paths::from_utf8(wanted), s.home_dir);
        if (!folder) {
            s.status_message = std::string(kFolderNotAbsolute);
            s.add_toast(s.status_message, ToastKind::Warning);
            return Task::none();
        }
        // A different folder returns here without a save. When the move succeeds, its own save
        // writes the whole config, including the memory size clamped above.
        if (!paths::same_path(*folder, s.config.game_directory))
            return s.trigger_game_dir_migration(std::move(*folder));
    }
    // The notice follows the save's answer (msg::SettingsSaved).
    return Task::effect(fx::SaveSettings{s.config, msg::SettingsSaveFor::SettingsPage});
}

Task Launcher::Arms::operator()(msg::SettingsSaved& m) {
    // A failed save is logged whatever its reason, so a `Quiet` one leaves a trace although it
    // shows no toast.
    if (!m.result) log.warn(fmt::format("Не удалось сохранить настройки: {}", m.result.error()));
    switch (m.why) {
        case msg::SettingsSaveFor::Quiet: break;
        case msg::SettingsSaveFor::SettingsPage:
            if (m.result) {
                s.status_message = "Настройки успешно сохранены";
                s.add_toast(s.status_message, ToastKind::Success);
            } else {
                s.status_message = fmt::format("Ошибка сохранения: {}", m.result.error());
                s.add_toast(s.status_message, ToastKind::Error);
            }
            break;
        case msg::SettingsSaveFor::FolderMove:
            // By now the files have moved and the config in memory names the new folder; an error
            // here means only that the settings were not written.
            if (m.result) s.add_toast("Файлы игры успешно перенесены в новую директорию", ToastKind::Success);
            else s.add_toast(fmt::format("Ошибка сохранения настроек: {}", m.result.error()), ToastKind::Error);
            break;
    }
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ResetSettings&) {
    const config::LauncherConfig& defaults = s.default_settings;
    // Capped only from above: a default of 4096 on a machine whose maximum is 2048 becomes 2048.
    // Settings not named in this arm, such as the client token, survive the reset.
    s.config.memory_mb = std::min(defaults.memory_mb, s.max_memory_mb);
    s.config.debug_mode = defaults.debug_mode;
    // With the folder already at its default there is nothing to move, so the reset is saved at
    // once. Otherwise the save waits for the end of the move started below.
    if (paths::same_path(defaults.game_directory, s.config.game_directory)) {
        s.status_message = "Настройки сброшены к значениям по умолчанию";
        s.add_toast(s.status_message, ToastKind::Info);
        return Task::effect(fx::SaveSettings{s.config});
    }
    s.game_directory_input = folder_text(defaults.game_directory);
    // The parameter is taken by value, so the move consumes a copy and `default_settings` stays
    // intact for the next reset.
    return s.trigger_game_dir_migration(defaults.game_directory);
}

Task Launcher::Arms::operator()(msg::DebugModeToggled& m) {
    s.config.debug_mode = m.on;
    s.status_message = "Настройки сохранены";
    // Built after `debug_mode` is set, since the effect is given the config as it stands at this
    // point. Turning the mode on while the window is hidden also brings the launcher back; turning
    // it off does not.
    Task save = Task::effect(fx::SaveSettings{s.config});
    if (m.on && s.window_hidden) return Task::batch({std::move(save), s.show_launcher()});
    return save;
}

Task Launcher::Arms::operator()(msg::MigrationEvent& m) {
    // The last branch takes every event that is neither `Started` nor `Progress` as the end of the
    // move and reads its `outcome`. A new kind of event needs a branch of its own before it.
    return std::visit(
        [&](auto& event) -> Task {
            using E = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<E, migration::Started>) {
                s.status_message = fmt::format("Начало переноса файлов ({} шт.)...", event.total_files);
                return Task::none();
            } else if constexpr (std::is_same_v<E, migration::Progress>) {
                s.migration_progress = std::move(event);
                return Task::none();
            } else {
                // Cleared for success and failure alike, before the outcome is looked at;
                // otherwise a failed move would block every later one.
                s.migrating = false;
                s.migration_progress.reset();
                s.migration_target.reset();
                if (event.outcome) {
                    // The folder comes from the outcome, not from `migration_target`, which has
                    // just been reset. The input field is then filled from the config, so the two
                    // agree.
                    s.config.game_directory = std::move(event.outcome).value();
                    s.game_directory_input = folder_text(s.config.game_directory);
                    // The notice follows the save's answer (msg::SettingsSaved).
                    return Task::effect(fx::SaveSettings{s.config, msg::SettingsSaveFor::FolderMove});
                }
                // The config still names the old folder. Putting it back in the field keeps the
                // next `msg::SaveSettings` from seeing a difference and starting the failed move
                // again.
                s.game_directory_input = folder_text(s.config.game_directory);
                s.add_toast(fmt::format("Ошибка переноса файлов: {}", event.outcome.error()), ToastKind::Error);
                return Task::none();
            }
        },
        m.event);
}

}  // namespace qm::app
