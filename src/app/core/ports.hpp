// The work the application core does in place, inside `Launcher::update` and `Launcher::boot`, each behind a
// small interface: the clock, the settings file, the session store, the per-server settings, the tray icon,
// the shell (links and folders), the game stop, the system (arguments, memory, data folder), the recently
// played servers, the pictures and the console text's presentation. The launcher's own implementations are
// app/runtime/product_ports.hpp; tests/support/fake_ports.hpp holds the fakes of the tests and the benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/account.hpp"
#include "app/core/presentation.hpp"
#include "assets/avatar_meta.hpp"
#include "app/core/values.hpp"
#include "common/result.hpp"
#include "main/config.hpp"
#include "main/recent_servers.hpp"
#include "main/server_config.hpp"
#include "main/session.hpp"
#include "tray/tray_event.hpp"
#include "ui/handles.hpp"

namespace qm::app::ports {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

// The launcher settings: `LauncherConfig::load`, `defaults` and `save`.
class Settings {
public:
    virtual ~Settings() = default;
    virtual Result<config::LauncherConfig, config::ConfigError> load() = 0;
    virtual config::LauncherConfig defaults() const = 0;
    virtual Result<Unit, config::ConfigError> save(const config::LauncherConfig& settings) = 0;
};

// The remembered sign-in (`session::SessionStore`).
class Sessions {
public:
    virtual ~Sessions() = default;
    virtual Result<std::optional<session::StoredSession>, session::SessionError> load() = 0;
    virtual Result<Unit, session::SessionError> save(const api::AuthResponse& answer) = 0;
    virtual Result<Unit, session::SessionError> clear() = 0;
};

// The settings of one server (`config::ServerConfig`).
class ServerSettings {
public:
    virtual ~ServerSettings() = default;
    virtual config::ServerConfig load_or_default(const std::filesystem::path& game_dir, std::string_view slug,
                                                 std::optional<std::int32_t> recommended_ram_gb) = 0;
    virtual Result<Unit, config::IoError> save(const config::ServerConfig& settings,
                                               const std::filesystem::path& game_dir, std::string_view slug) = 0;
};

// The notification-area icon while it exists: destroying it removes the icon.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
};

class Tray {
public:
    virtual ~Tray() = default;
    // Shows the icon, whose choices go out through `sender`; the user's text of the failure otherwise.
    virtual Result<std::unique_ptr<TrayIcon>, std::string> start(tray::TraySender sender) = 0;
};

// The user's own programs and the file system around them. Failures are the caller's to drop.
class Shell {
public:
    virtual ~Shell() = default;
    virtual Result<Unit, std::string> open_url(std::string_view url) = 0;
    virtual Result<Unit, std::string> open_folder(const std::filesystem::path& folder) = 0;
    virtual void create_folders(const std::filesystem::path& folder) = 0;
    virtual bool folder_exists(const std::filesystem::path& folder) = 0;
};

// Stops the running game of ours with that process id (nothing when it is no game of ours).
class Game {
public:
    virtual ~Game() = default;
    virtual void stop(std::uint32_t pid) = 0;
};

class System {
public:
    virtual ~System() = default;
    // The program's arguments, the program path first.
    virtual std::vector<std::string> arguments() const = 0;
    // `system_memory::maximum_mb`: the memory limit for the game, or the user's text of the failure.
    virtual Result<std::uint16_t, std::string> maximum_memory_mb() = 0;
    // `config::default_root_dir`.
    virtual std::filesystem::path data_dir() const = 0;
    // `platform::home_dir`: the user's home folder, which a game folder typed "~/…" lies in; nothing when unknown.
    virtual std::optional<std::filesystem::path> home_dir() const = 0;
    // `updater::apply_update_and_restart`: swaps the verified candidate in and starts it with "--updated". It
    // returns only on failure, with the error text: on success this process ends here.
    virtual std::string install_update(const std::filesystem::path& candidate, std::string_view md5) = 0;
    // The countdown in seconds of the timed overlays (the update-installed notice, the welcome) when a test asks
    // for one of its own (so that a loaded machine cannot miss them), else nothing: the launcher's own.
    virtual std::optional<std::uint8_t> timed_overlay_seconds() const = 0;
};

class RecentServers {
public:
    virtual ~RecentServers() = default;
    virtual Result<recent_servers::RecentServers, config::IoError> load() = 0;
};

// The embedded logo and the avatar cache.
class Pictures {
public:
    virtual ~Pictures() = default;
    virtual LogoHandles logos(float scale_factor) = 0;
    // The cached head picture of a player; nothing when none is cached.
    virtual std::optional<ui::ImageHandle> cached_avatar(std::string_view player_name) = 0;
    // The address and entity tag the cached head picture came with; nothing when none is cached.
    virtual std::optional<assets::AvatarMeta> cached_avatar_meta(std::string_view player_name) = 0;
    // Files a new head picture of a player in the cache; a failure to write it is dropped.
    virtual void save_avatar(std::string_view player_name, std::string_view bytes, std::string_view url,
                             std::optional<std::string_view> etag) = 0;
};

// What the core reaches the outside through; every reference outlives the launcher.
struct Ports {
    Clock& clock;
    Settings& settings;
    Sessions& sessions;
    ServerSettings& server_settings;
    Tray& tray;
    Shell& shell;
    Game& game;
    System& system;
    RecentServers& recent_servers;
    Pictures& pictures;
    const Presenter& presenter;
};

}  // namespace qm::app::ports
