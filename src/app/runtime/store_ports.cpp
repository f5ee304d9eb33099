// The ports over the launcher's own files (the settings file, the per-server settings, the recently played
// servers): plain code over main/, without the GUI layer, so the core's tests can run on them.
#include "app/runtime/store_ports.hpp"

namespace qm::app::ports {

Result<config::LauncherConfig, config::ConfigError> SettingsFile::load() {
    return config::LauncherConfig::load_from(context_);
}

config::LauncherConfig SettingsFile::defaults() const { return config::LauncherConfig::defaults_in(context_.data_dir); }

Result<Unit, config::ConfigError> SettingsFile::save(const config::LauncherConfig& settings) {
    return settings.save_to(context_.data_dir / "config.toml");
}

config::ServerConfig ServerSettingsFiles::load_or_default(const std::filesystem::path& game_dir, std::string_view slug,
                                                          std::optional<std::int32_t> recommended_ram_gb) {
    return config::ServerConfig::load_or_default(game_dir, slug, recommended_ram_gb);
}

Result<Unit, config::IoError> ServerSettingsFiles::save(const config::ServerConfig& settings,
                                                        const std::filesystem::path& game_dir, std::string_view slug) {
    return settings.save(game_dir, slug);
}

Result<recent_servers::RecentServers, config::IoError> RecentServersFile::load() {
    return recent_servers::RecentServers::load(folders_);
}

}  // namespace qm::app::ports
