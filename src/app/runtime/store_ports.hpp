// The ports over the launcher's own files: the settings file, the per-server settings and the recently played
// servers. Plain code over main/, without the GUI layer or a keyring, so the core's tests run on them too.
#pragma once

#include "app/core/ports.hpp"

namespace qm::app::ports {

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

class ServerSettingsFiles final : public ServerSettings {
public:
    config::ServerConfig load_or_default(const std::filesystem::path& game_dir, std::string_view slug,
                                         std::optional<std::int32_t> recommended_ram_gb) override;
    Result<Unit, config::IoError> save(const config::ServerConfig& settings, const std::filesystem::path& game_dir,
                                       std::string_view slug) override;
};

class RecentServersFile final : public RecentServers {
public:
    explicit RecentServersFile(config::DataFolders folders) : folders_(std::move(folders)) {}
    Result<recent_servers::RecentServers, config::IoError> load() override;

private:
    config::DataFolders folders_;
};

}  // namespace qm::app::ports
