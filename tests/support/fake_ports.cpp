/*
 * Answers the core's port calls from public fields that a test fills beforehand, and notes the
 * calls in other public fields that it reads afterwards. An injected error is returned in place of
 * the normal result. Sessions, server settings, folders and avatars that are saved or created are
 * found again by the matching lookups. Nothing here locks, so calls on one fake must not overlap
 * between threads.
 */
#include "support/fake_ports.hpp"

#include <algorithm>

namespace qm::app::fake {

// Serves both defaults() and the initial load_result, so an untouched fake loads its own defaults.
config::LauncherConfig Settings::defaults_for_tests() {
    config::LauncherConfig c;
    c.api_base_url = std::string(config::kProductionApiUrl);
    c.game_directory = "/data";
    c.client_token = "0123456789abcdef0123456789abcdef";
    return c;
}

// A refused save is not recorded. A successful one does not feed load(), which goes on returning
// load_result.
Result<Unit, config::ConfigError> Settings::save(const config::LauncherConfig& settings) {
    if (save_error) return err(*save_error);
    saved.push_back(settings);
    return ok();
}

Result<std::optional<session::StoredSession>, session::SessionError> Sessions::load() {
    if (error) return err(*error);
    return stored;
}

Result<Unit, session::SessionError> Sessions::save(const api::AuthResponse& answer) {
    if (error) return err(*error);
    // Counted on success only, unlike the counter in clear().
    ++saves;
    stored = session::StoredSession{
        {answer.client_token, answer.profile.id, answer.profile.name, answer.access_token_expires_at,
         answer.refresh_token_expires_at},
        answer.refresh_token};
    return ok();
}

Result<Unit, session::SessionError> Sessions::clear() {
    ++clears;
    // The session is forgotten and the call counted even when the injected error is then returned.
    stored.reset();
    if (error) return err(*error);
    return ok();
}

config::ServerConfig ServerSettings::load_or_default(const std::filesystem::path&, std::string_view slug,
                                                     std::optional<std::int32_t> recommended_ram_gb) {
    // Noted before the lookup, so it changes even when stored settings win over the
    // recommendation.
    last_recommended_ram_gb = recommended_ram_gb;
    if (auto it = stored.find(std::string(slug)); it != stored.end()) return it->second;
    config::ServerConfig c;
    // Clamped before narrowing: 1 GB becomes 2048 MB, and 64 GB becomes 32768 MB, which still fits
    // 16 bits.
    if (recommended_ram_gb) c.ram_mb = static_cast<std::uint16_t>(std::clamp(*recommended_ram_gb, 2, 32) * 1024);
    return c;
}

Result<Unit, config::IoError> ServerSettings::save(const config::ServerConfig& settings, const std::filesystem::path&,
                                                   std::string_view slug) {
    if (save_error) return err(*save_error);
    // The directory is ignored, so the same slug under two game directories shares one entry.
    stored[std::string(slug)] = settings;
    return ok();
}

namespace {

// Holds a share of the counter, so an icon may outlive the Tray that made it.
class Icon final : public ports::TrayIcon {
public:
    explicit Icon(std::shared_ptr<int> live) : live_(std::move(live)) { ++*live_; }
    ~Icon() override { --*live_; }

private:
    std::shared_ptr<int> live_;
};

}  // namespace

Result<std::unique_ptr<ports::TrayIcon>, std::string> Tray::start(tray::TraySender) {
    // Failed starts count too.
    ++starts;
    if (failure) return err(*failure);
    return std::unique_ptr<ports::TrayIcon>(std::make_unique<Icon>(live_));
}

Result<Unit, std::string> Shell::open_url(std::string_view url) {
    opened_urls.emplace_back(url);
    return ok();
}

Result<Unit, std::string> Shell::open_folder(const std::filesystem::path& folder) {
    opened_folders.push_back(folder);
    return ok();
}

void Shell::create_folders(const std::filesystem::path& folder) {
    created_folders.push_back(folder);
    if (!on_disk) {
        // Just this exact path joins the set: after creating /data/a/b, folder_exists is still
        // false for /data/a.
        existing.insert(folder);
        return;
    }
    // An error is dropped here; a test sees it by asking folder_exists.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

bool Shell::folder_exists(const std::filesystem::path& folder) {
    if (!on_disk) return existing.count(folder) > 0;
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

LogoHandles Pictures::logos(float scale_factor) {
    logo_factors.push_back(scale_factor);
    return LogoHandles{scale_factor, {}, {}, {}};
}

std::optional<ui::ImageHandle> Pictures::cached_avatar(std::string_view player_name) {
    if (cached_avatars.find(player_name) == cached_avatars.end()) return std::nullopt;
    // The handle is a default one: it tells that the name is cached, not what the picture is.
    return ui::ImageHandle();
}

std::optional<assets::AvatarMeta> Pictures::cached_avatar_meta(std::string_view player_name) {
    if (auto it = avatar_metas.find(player_name); it != avatar_metas.end()) return it->second;
    return std::nullopt;
}

void Pictures::save_avatar(std::string_view player_name, std::string_view bytes, std::string_view url,
                           std::optional<std::string_view> etag) {
    std::optional<std::string> tag;
    if (etag) tag.emplace(*etag);
    saved_avatars.push_back({std::string(player_name), std::string(bytes), std::string(url), tag});
    cached_avatars.emplace(player_name);
    // A second save for a player replaces this record, while saved_avatars keeps both.
    avatar_metas[std::string(player_name)] = assets::AvatarMeta{std::string(url), tag};
}

ui::ImageHandle Pictures::one_pixel() {
    static constexpr std::uint8_t kPixel[] = {200, 120, 40, 255};
    return *ui::ImageHandle::from_rgba(1, 1, kPixel);
}

}  // namespace qm::app::fake
