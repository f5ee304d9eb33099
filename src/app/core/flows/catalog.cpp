// The catalogue, server page, pictures, reconnect and monitoring arms, with the task builders they share (the
// reconnect batch, the content pictures).
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "app/core/arms.hpp"
#include "app/core/server_rows.hpp"
#include "common/log.hpp"
#include "common/text.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

// Seconds between two automatic reconnects while offline.
constexpr std::uint8_t kReconnectEvery = 5;

}  // namespace

// ---- task builders ----

Task Launcher::perform_reconnect() {
    reconnect_countdown = kReconnectEvery;
    const std::string api_url = config.normalized_api_url();
    // The restore follows once the store has answered (msg::SessionLoaded).
    return Task::batch({
        profile ? Task::none() : Task::effect(fx::LoadSession{msg::SessionFor::Reconnect, sign_ins_submitted}),
        Task::effect(fx::FetchServers{api_url, access_token}),
        Task::effect(fx::FetchDashboardNews{api_url}),
        Task::effect(fx::CheckForUpdate{api_url}),
    });
}

Task Launcher::load_content_images(const std::vector<std::string_view>& addresses) {
    std::vector<std::string> taken;
    std::unordered_set<std::string_view> seen;
    for (auto address : addresses) {
        // The untrimmed address is the key and what is fetched; blank ones name no picture.
        if (text::trim(address).empty()) continue;
        if (content_images.find(std::string(address)) != content_images.end()) continue;
        if (!seen.insert(address).second) continue;
        taken.emplace_back(address);
    }
    if (taken.empty()) return Task::none();
    return Task::effect(fx::LoadContentImages{config.normalized_api_url(), std::move(taken)});
}

// ---- pages and the selection ----

Task Launcher::Arms::operator()(msg::TabSelected& m) {
    s.current_tab = s.profile ? m.tab : Tab::Auth;
    s.status_message.clear();
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ServerDetailTabSelected& m) {
    s.server_detail_mods_tab = m.mods;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ModSearchChanged& m) {
    s.mod_search = std::move(m.text);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ModSortSelected& m) {
    s.mod_sort = m.sort;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ServerSelected& m) {
    if (s.profile && m.index < s.servers.size()) s.selected_server = m.index;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::OpenServerDetail& m) {
    if (!s.profile || m.index >= s.servers.size()) return Task::none();
    s.selected_server = m.index;
    const ServerDisplay& row = s.servers[m.index];
    // The choices arrive with msg::ServerSettingsLoaded; they are saved under the server whose page this is,
    // wherever the selection moves meanwhile.
    s.server_config.reset();
    s.server_config_slug = row.slug;
    const std::uint64_t request = ++s.server_detail_request;
    s.server_detail.reset();
    s.server_detail_loading = true;
    s.server_detail_mods_tab = false;
    s.mod_search.clear();
    s.mod_sort = ModSort::NameAsc;
    s.current_tab = Tab::ServerDetail;
    return Task::batch({Task::effect(fx::LoadServerSettings{s.config.game_directory, row.slug,
                                                             row.recommended_ram_gb.value_or(row.minimum_ram_gb),
                                                             msg::ServerSettingsFor::ServerPage, request}),
                        Task::effect(fx::FetchServerDetail{s.config.normalized_api_url(), row.slug, s.access_token,
                                                           request})});
}

Task Launcher::Arms::operator()(msg::ServerSettingsLoaded& m) {
    if (m.why == msg::ServerSettingsFor::Launch) return s.launch_with_server_settings(m.request, m.slug, m.settings);
    // The choices of a page left since belong to no page shown now.
    if (m.request != s.server_detail_request || s.server_config_slug != m.slug) return Task::none();
    s.server_config = std::move(m.settings);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ServerDetailLoaded& m) {
    // An answer for a page opened before the latest one would show that server's mods on another's page.
    if (m.request != s.server_detail_request) return Task::none();
    s.server_detail_loading = false;
    if (m.result) s.server_detail = std::move(*m.result);
    else s.add_toast(m.result.error().text(), ToastKind::Error);
    return Task::none();
}

Task Launcher::Arms::operator()(msg::OptionalModToggled& m) {
    if (!s.server_config) return Task::none();
    s.server_config->optional_mods[m.mod_id] = m.enabled;
    if (!s.server_config_slug) return Task::none();
    return Task::effect(fx::SaveServerSettings{*s.server_config, s.config.game_directory, *s.server_config_slug});
}

// A failed write is logged, not shown: the choice still holds for this run.
Task Launcher::Arms::operator()(msg::ServerSettingsSaved& m) {
    if (!m.result) log.warn(fmt::format("Не удалось сохранить настройки сервера {}: {}", m.slug, m.result.error()));
    return Task::none();
}

Task Launcher::Arms::operator()(msg::SessionLoaded& m) {
    if (m.why == msg::SessionFor::Launch) return s.launch_with_stored_session(m.attempt, std::move(m.result));
    // A store that cannot be read only means there is nothing to restore; a sign-in since needs none.
    if (!m.result) {
        log.warn(fmt::format("Не удалось прочитать сохранённую сессию: {}", m.result.error()));
        return Task::none();
    }
    if (s.profile || !m.result->has_value()) return Task::none();
    // The restore counts the sign-ins as they were when the reconnect began: one submitted since wins over it.
    return Task::effect(fx::Resume{s.config, std::move(**m.result), m.attempt});
}

// ---- the catalogue and its pictures ----

Task Launcher::Arms::operator()(msg::ServersLoaded& m) {
    if (!m.result) {
        // Rows already shown stay usable: only an empty launcher goes offline.
        if (m.result.error().is_connection() && s.servers.empty()) {
            s.offline = true;
            s.reconnect_countdown = kReconnectEvery;
        }
        return Task::none();
    }
    s.offline = false;
    s.servers = server_displays(std::move(*m.result));
    if (s.selected_server >= s.servers.size()) s.selected_server = 0;

    std::vector<std::string_view> pictures;
    pictures.reserve(s.servers.size());
    for (const auto& row : s.servers)
        if (row.hero_image_url) pictures.push_back(*row.hero_image_url);
    Task picture_task = s.load_content_images(pictures);

    // A pending launch waits for a signed-in catalogue and is honoured at most once.
    if (!s.profile || !s.pending_launch) return picture_task;
    std::string slug = std::move(*s.pending_launch);
    s.pending_launch.reset();
    auto row = std::find_if(s.servers.begin(), s.servers.end(), [&](const ServerDisplay& r) { return r.slug == slug; });
    if (row == s.servers.end()) {
        s.add_toast(fmt::format("Сервер '{}' не найден в каталоге", slug), ToastKind::Error);
        return picture_task;
    }
    s.selected_server = static_cast<std::size_t>(row - s.servers.begin());
    return Task::batch({std::move(picture_task), s.start_game_launch()});
}

// A built-in picture comes as any other (its job serves it without a request); a failed one leaves the place
// to the look that stands in for a missing picture.
Task Launcher::Arms::operator()(msg::ContentImageLoaded& m) {
    if (m.result && !m.key.empty()) s.content_images[m.key] = std::move(*m.result);
    return Task::none();
}

// ---- reconnect and monitoring ----

Task Launcher::Arms::operator()(msg::ReconnectNow&) {
    s.reconnect_countdown = kReconnectEvery;
    return s.perform_reconnect();
}

Task Launcher::Arms::operator()(msg::ReconnectTimerTick&) {
    if (!s.offline) return Task::none();
    if (s.reconnect_countdown > 1) {
        --s.reconnect_countdown;
        return Task::none();
    }
    return s.perform_reconnect();
}

Task Launcher::Arms::operator()(msg::MonitoringTimerTick&) {
    return Task::effect(fx::FetchMonitoring{s.config.normalized_api_url()});
}

Task Launcher::Arms::operator()(msg::MonitoringLoaded& m) {
    if (m.result) apply_monitoring(s.servers, *m.result);
    return Task::none();
}

}  // namespace qm::app
