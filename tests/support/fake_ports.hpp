// Fakes of the core's ports for the tests and the benchmark: in memory, recording what the core asked for, with
// failures to inject. Nothing here touches the disk, the display or a process (but a shell told to work on the
// disk).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ports.hpp"

namespace qm::app::fake {

class Clock final : public ports::Clock {
public:
    Instant now() const override { return now_; }
    void advance(std::chrono::nanoseconds by) { now_ += by; }
    void set(Instant at) { now_ = at; }

private:
    Instant now_ = Instant{} + std::chrono::hours(1);
};

class Settings final : public ports::Settings {
public:
    Result<config::LauncherConfig, config::ConfigError> load_result = defaults_for_tests();
    std::vector<config::LauncherConfig> saved;  // every save, in order
    std::optional<config::ConfigError> save_error;

    Result<config::LauncherConfig, config::ConfigError> load() override { return load_result; }
    config::LauncherConfig defaults() const override { return defaults_for_tests(); }
    Result<Unit, config::ConfigError> save(const config::LauncherConfig& settings) override;

    static config::LauncherConfig defaults_for_tests();
};

class Sessions final : public ports::Sessions {
public:
    std::optional<session::StoredSession> stored;
    std::optional<session::SessionError> error;  // every operation fails with it
    int saves = 0;
    int clears = 0;

    Result<std::optional<session::StoredSession>, session::SessionError> load() override;
    Result<Unit, session::SessionError> save(const api::AuthResponse& answer) override;
    Result<Unit, session::SessionError> clear() override;
};

class ServerSettings final : public ports::ServerSettings {
public:
    std::map<std::string, config::ServerConfig> stored;  // by slug
    std::optional<config::IoError> save_error;
    std::optional<std::int32_t> last_recommended_ram_gb;  // of the latest load

    config::ServerConfig load_or_default(const std::filesystem::path& game_dir, std::string_view slug,
                                         std::optional<std::int32_t> recommended_ram_gb) override;
    Result<Unit, config::IoError> save(const config::ServerConfig& settings, const std::filesystem::path& game_dir,
                                       std::string_view slug) override;
};

// Counts the icons alive; fails with `failure` when set.
class Tray final : public ports::Tray {
public:
    std::optional<std::string> failure;
    int starts = 0;
    int live_icons() const { return *live_; }

    Result<std::unique_ptr<ports::TrayIcon>, std::string> start(tray::TraySender sender) override;

private:
    std::shared_ptr<int> live_ = std::make_shared<int>(0);
};

class Shell final : public ports::Shell {
public:
    std::vector<std::string> opened_urls;
    std::vector<std::filesystem::path> opened_folders;
    std::vector<std::filesystem::path> created_folders;
    std::set<std::filesystem::path> existing;  // folders that exist (created ones join them)
    bool on_disk = false;  // folders are made and looked up on the disk instead (opening is still recorded)

    Result<Unit, std::string> open_url(std::string_view url) override;
    Result<Unit, std::string> open_folder(const std::filesystem::path& folder) override;
    void create_folders(const std::filesystem::path& folder) override;
    bool folder_exists(const std::filesystem::path& folder) override;
};

class Game final : public ports::Game {
public:
    std::vector<std::uint32_t> stopped;
    void stop(std::uint32_t pid) override { stopped.push_back(pid); }
};

class System final : public ports::System {
public:
    std::vector<std::string> args{"quillmarsh-launcher"};
    Result<std::uint16_t, std::string> memory = std::uint16_t{16384};
    std::filesystem::path data{"/data"};
    std::optional<std::filesystem::path> home{"/home/player"};
    // Every swap asked for (candidate and digest); each fails with `install_error`, as a swap that returns does.
    std::vector<std::pair<std::filesystem::path, std::string>> installs;
    std::string install_error = "Ошибка записи файла: swap refused by the fake";
    std::optional<std::uint8_t> overlay_seconds;

    std::vector<std::string> arguments() const override { return args; }
    Result<std::uint16_t, std::string> maximum_memory_mb() override { return memory; }
    std::filesystem::path data_dir() const override { return data; }
    std::optional<std::filesystem::path> home_dir() const override { return home; }
    std::string install_update(const std::filesystem::path& candidate, std::string_view md5) override {
        installs.emplace_back(candidate, std::string(md5));
        return install_error;
    }
    std::optional<std::uint8_t> timed_overlay_seconds() const override { return overlay_seconds; }
};

class RecentServers final : public ports::RecentServers {
public:
    Result<recent_servers::RecentServers, config::IoError> result = recent_servers::RecentServers{};
    Result<recent_servers::RecentServers, config::IoError> load() override { return result; }
};

// Logos carry their factor; an avatar is cached for the names listed, with the records listed.
class Pictures final : public ports::Pictures {
public:
    struct SavedAvatar {
        std::string player, bytes, url;
        std::optional<std::string> etag;
        bool operator==(const SavedAvatar&) const = default;
    };
    std::set<std::string, std::less<>> cached_avatars;
    std::map<std::string, assets::AvatarMeta, std::less<>> avatar_metas;
    std::vector<SavedAvatar> saved_avatars;  // every save, in order (the name then counts as cached)
    std::vector<float> logo_factors;  // every factor the logos were built for

    LogoHandles logos(float scale_factor) override;
    std::optional<ui::ImageHandle> cached_avatar(std::string_view player_name) override;
    std::optional<assets::AvatarMeta> cached_avatar_meta(std::string_view player_name) override;
    void save_avatar(std::string_view player_name, std::string_view bytes, std::string_view url,
                     std::optional<std::string_view> etag) override;

    // A new 1 × 1 picture: every call gives another handle.
    static ui::ImageHandle one_pixel();
};

// One of each, with the plain presentation.
struct Ports {
    Clock clock;
    Settings settings;
    Sessions sessions;
    ServerSettings server_settings;
    Tray tray;
    Shell shell;
    Game game;
    System system;
    RecentServers recent_servers;
    Pictures pictures;
    PlainPresenter presenter;

    ports::Ports ports() {
        return {clock, settings, sessions, server_settings, tray, shell, game, system, recent_servers, pictures, presenter};
    }
};

}  // namespace qm::app::fake
