/*
 * Connects the core's port interfaces to this process by forwarding to the platform, tray, runner,
 * updater and asset functions and adapting the types on the way. ProductPorts owns the port
 * objects and ports() hands them out as one bundle, so it must outlive whatever uses that bundle.
 */
#include "app/runtime/product_ports.hpp"

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "assets/avatar_cache.hpp"
#include "assets/pictures.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "main/data_dir.hpp"
#include "main/system_memory.hpp"
#include "platform/open_url.hpp"
#include "platform/platform.hpp"
#include "runner/process_start.hpp"
#include "tray/tray.hpp"
#include "updater/swap.hpp"

namespace qm::app::ports {

namespace {
const log::Logger log{"quillmarsh_launcher::app"};
}  // namespace

namespace {

// Holds the tray handle behind the core's TrayIcon interface: the handle lives exactly as long as
// the icon object the core was given.
class TrayHandleIcon final : public TrayIcon {
public:
    explicit TrayHandleIcon(tray::TrayHandle handle) : handle_(std::move(handle)) {}

private:
    tray::TrayHandle handle_;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>, std::string> SystemTray::start(tray::TraySender sender) {
    // The icon picture is optional; without one the tray still starts, with an empty image handle.
    const auto picture = assets::app_icon();
    auto handle = tray::TrayHandle::start(std::move(sender), picture ? *picture : ui::ImageHandle{});
    if (!handle) return err(std::move(handle).error());
    return std::unique_ptr<TrayIcon>(std::make_unique<TrayHandleIcon>(std::move(handle).value()));
}

Result<Unit, std::string> PlatformShell::open_url(std::string_view url) { return platform::open_url(url); }

Result<Unit, std::string> PlatformShell::open_folder(const std::filesystem::path& folder) {
    return platform::open_folder(folder);
}

void PlatformShell::create_folders(const std::filesystem::path& folder) {
    // The opening that follows reports the folder it cannot open; the cause is logged here.
    std::error_code ec;
    // Missing parents are created too, and a folder that already exists leaves ec clear, so only a
    // real failure is logged.
    std::filesystem::create_directories(folder, ec);
    if (ec) log.warn(fmt::format("Не удалось создать папку {}: {}", paths::to_utf8(folder), ec.message()));
}

bool PlatformShell::folder_exists(const std::filesystem::path& folder) {
    std::error_code ec;
    // With the error_code form a path that cannot be examined gives false instead of an exception;
    // a plain file gives false as well.
    return std::filesystem::is_directory(folder, ec);
}

// The port has no return value, so the outcome of the stop is dropped on purpose.
void GameProcesses::stop(std::uint32_t pid) { (void)runner::stop_minecraft_process(pid); }

Result<std::uint16_t, std::string> ThisProcess::maximum_memory_mb() { return system_memory::maximum_mb(); }

std::filesystem::path ThisProcess::data_dir() const { return folders_.root; }

std::optional<std::filesystem::path> ThisProcess::home_dir() const { return folders_.home; }

std::optional<std::uint8_t> ThisProcess::timed_overlay_seconds() const {
    const auto asked = platform::env("QUILLMARSH_TEST_NOTICE_SECONDS");
    if (!asked) return std::nullopt;
    unsigned seconds = 0;
    // from_chars stops at the first character that is no digit, so the end test is what refuses
    // "10s", which parses as 10. An empty text is a parse error. "300" parses fully and fails the
    // range test, which also keeps the cast to eight bits from losing anything.
    const auto [end, problem] = std::from_chars(asked->data(), asked->data() + asked->size(), seconds);
    if (problem != std::errc() || end != asked->data() + asked->size() || seconds < 1 || seconds > 255) return std::nullopt;
    return static_cast<std::uint8_t>(seconds);
}

LogoHandles ProductPictures::logos(float scale_factor) {
    // Two types share this name: the one from assets holds the three pictures, and the core's adds
    // the scale factor they were requested for.
    const auto built = assets::LogoHandles::for_scale(scale_factor);
    return LogoHandles{scale_factor, built.large, built.medium, built.small};
}

std::optional<ui::ImageHandle> ProductPictures::cached_avatar(std::string_view player_name) {
    return assets::load_cached_avatar(player_name);
}

std::optional<assets::AvatarMeta> ProductPictures::cached_avatar_meta(std::string_view player_name) {
    return assets::get_cached_avatar_meta(player_name);
}

void ProductPictures::save_avatar(std::string_view player_name, std::string_view bytes, std::string_view url,
                             std::optional<std::string_view> etag) {
    assets::save_cached_avatar(player_name, bytes, url, etag);
}

std::string ThisProcess::install_update(const std::filesystem::path& candidate, std::string_view md5) {
    // The port has no separate success value: whatever the updater returns is passed on as text.
    return updater::apply_update_and_restart(candidate, md5).text();
}

// The settings, the session files, the process port and the recent servers all get the same
// folders, so they work on one set of data.
ProductPorts::ProductPorts(std::vector<std::string> arguments, const config::DataFolders& folders)
    : settings_(config::LoadContext::of(folders)),
      sessions_(session::SessionStore(session::session_files(folders), keyring_)),
      system_(std::move(arguments), folders),
      recent_servers_(folders) {}

Ports ProductPorts::ports() {
    // The values are positional, so their order has to match the one Ports expects.
    return Ports{clock_, settings_, sessions_, server_settings_, tray_, shell_, game_,
                 system_, recent_servers_, pictures_, presenter_};
}

}  // namespace qm::app::ports
