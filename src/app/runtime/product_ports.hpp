// The launcher's own implementations of the core's ports (app/core/ports.hpp) for this process: the settings
// file, the session store over the system keyring, the per-server settings, the tray icon, the shell, the game
// stop, the process itself, the recently played servers and the pictures.
#pragma once

#include "app/core/ports.hpp"
#include "app/runtime/store_ports.hpp"

namespace qm::app::ports {

class SteadyClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

class SessionStore final : public Sessions {
public:
    explicit SessionStore(session::SessionStore store) : store_(std::move(store)) {}
    Result<std::optional<session::StoredSession>, session::SessionError> load() override { return store_.load(); }
    Result<Unit, session::SessionError> save(const api::AuthResponse& answer) override { return store_.save(answer); }
    Result<Unit, session::SessionError> clear() override { return store_.clear(); }

private:
    session::SessionStore store_;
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
    ThisProcess(std::vector<std::string> arguments, config::DataFolders folders)
        : arguments_(std::move(arguments)), folders_(std::move(folders)) {}
    std::vector<std::string> arguments() const override { return arguments_; }
    Result<std::uint16_t, std::string> maximum_memory_mb() override;
    std::filesystem::path data_dir() const override;
    std::optional<std::filesystem::path> home_dir() const override;
    std::string install_update(const std::filesystem::path& candidate, std::string_view md5) override;
    // QUILLMARSH_TEST_NOTICE_SECONDS, a whole number from 1 to 255; nothing when unset or anything else.
    std::optional<std::uint8_t> timed_overlay_seconds() const override;

private:
    std::vector<std::string> arguments_;
    config::DataFolders folders_;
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
};

// The launcher's own ports for this process, on the folders the process entry found.
class ProductPorts {
public:
    ProductPorts(std::vector<std::string> arguments, const config::DataFolders& folders);
    Ports ports();

private:
    SteadyClock clock_;
    session::SystemKeyring keyring_;  // before the store that holds it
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
