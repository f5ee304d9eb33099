// The work the application core does in place, inside `Launcher::update` and `Launcher::boot`, each behind a
// small interface: the clock, the settings file, the session store, the per-server settings, the tray icon,
// the shell (links and folders), the game stop, the system (arguments, memory, data folder), the recently
// played servers, the pictures and the console text's presentation. `ProductPorts` holds the launcher's own
// implementations; app/fake_ports.hpp holds the fakes of the tests and the benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/account.hpp"
#include "app/presentation.hpp"
#include "assets/avatar_cache.hpp"
#include "app/values.hpp"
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
    // `updater::commit_update_success`: clears what a finished self-update left behind; returns at once.
    virtual void commit_update_success() = 0;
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
    // The built-in picture that stands for an address of the web site's old pictures; nothing for others.
    virtual std::optional<ui::ImageHandle> builtin_content_image(std::string_view address) = 0;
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

// ---- the launcher's implementations ----

class SteadyClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

// The settings file of a data folder, loaded as `LauncherConfig::load_from` reads it.
class SettingsFile final : public Settings {
public:
    explicit SettingsFile(config::LoadContext context) : context_(std::move(context)) {}
    Result<config::LauncherConfig, config::ConfigError> load() override;
    config::LauncherConfig defaults() const override;
    Result<Unit, config::ConfigError> save(const config::LauncherConfig& settings) override;

private:
    config::LoadContext context_;
};

class SessionStore final : public Sessions {
public:
    SessionStore(session::SessionFiles files, session::Keyring& keyring) : files_(std::move(files)), keyring_(keyring) {}
    Result<std::optional<session::StoredSession>, session::SessionError> load() override;
    Result<Unit, session::SessionError> save(const api::AuthResponse& answer) override;
    Result<Unit, session::SessionError> clear() override;

private:
    session::SessionFiles files_;
    session::Keyring& keyring_;
};

class ServerSettingsFiles final : public ServerSettings {
public:
    config::ServerConfig load_or_default(const std::filesystem::path& game_dir, std::string_view slug,
                                         std::optional<std::int32_t> recommended_ram_gb) override;
    Result<Unit, config::IoError> save(const config::ServerConfig& settings, const std::filesystem::path& game_dir,
                                       std::string_view slug) override;
};

// The icon of the GUI layer (`tray::TrayHandle`); on the GUI thread of a running QApplication.
class SystemTray final : public Tray {
public:
    Result<std::unique_ptr<TrayIcon>, std::string> start(tray::TraySender sender) override;
};

// `platform::open_url` and `platform::open_folder`: no shell, the address or folder as one argument.
class PlatformShell final : public Shell {
public:
    Result<Unit, std::string> open_url(std::string_view url) override;
    Result<Unit, std::string> open_folder(const std::filesystem::path& folder) override;
    void create_folders(const std::filesystem::path& folder) override;
    bool folder_exists(const std::filesystem::path& folder) override;
};

// `runner::stop_minecraft_process`, which kills only a live game of ours.
class GameProcesses final : public Game {
public:
    void stop(std::uint32_t pid) override;
};

class ThisProcess final : public System {
public:
    explicit ThisProcess(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    std::vector<std::string> arguments() const override { return arguments_; }
    Result<std::uint16_t, std::string> maximum_memory_mb() override;
    std::filesystem::path data_dir() const override;
    std::optional<std::filesystem::path> home_dir() const override;
    void commit_update_success() override;
    std::string install_update(const std::filesystem::path& candidate, std::string_view md5) override;
    // QUILLMARSH_TEST_NOTICE_SECONDS, a whole number from 1 to 255; nothing when unset or anything else.
    std::optional<std::uint8_t> timed_overlay_seconds() const override;

private:
    std::vector<std::string> arguments_;
};

class RecentServersFile final : public RecentServers {
public:
    Result<recent_servers::RecentServers, config::IoError> load() override;
};

// The embedded logo at the window's scale, and the product's avatar cache (`assets::load_cached_avatar` and its
// neighbours).
class ProductPictures final : public Pictures {
public:
    LogoHandles logos(float scale_factor) override;
    std::optional<ui::ImageHandle> cached_avatar(std::string_view player_name) override;
    std::optional<assets::AvatarMeta> cached_avatar_meta(std::string_view player_name) override;
    void save_avatar(std::string_view player_name, std::string_view bytes, std::string_view url,
                     std::optional<std::string_view> etag) override;
    std::optional<ui::ImageHandle> builtin_content_image(std::string_view address) override;
};

// The launcher's own ports for this process.
class ProductPorts {
public:
    explicit ProductPorts(std::vector<std::string> arguments);
    Ports ports();

private:
    SteadyClock clock_;
    SettingsFile settings_;
    SessionStore sessions_;
    ServerSettingsFiles server_settings_;
    SystemTray tray_;
    PlatformShell shell_;
    GameProcesses game_;
    ThisProcess system_;
    RecentServersFile recent_servers_;
    ProductPictures pictures_;
    MinecraftPresenter presenter_;
};

}  // namespace qm::app::ports
