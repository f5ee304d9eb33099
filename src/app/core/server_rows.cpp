/*
 * Converts catalogue records into the rows the screens show, then lays fresher monitoring figures
 * over those rows. The first path takes its records by value and moves their strings into the row,
 * so anything read twice has to be read before it is moved. Both paths settle the online flag
 * through the same helper, and the id and slug stored by the first are what the second matches on.
 */
#include "app/core/server_rows.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace qm::app {

namespace {

constexpr std::string_view kOfflineStatus = "OFFLINE";
constexpr std::int32_t kDefaultMinimumRamGb = 4;

// The status word wins over any flag; the comparison is exact, so "Offline" does not clear the flag.
bool online_by(std::optional<bool> is_online, std::optional<bool> online, std::string_view status) {
    // A present flag wins even when false: is_online = false with online = true gives false, and
    // online counts only when is_online is absent.
    const bool flag = is_online.value_or(online.value_or(false));
    return flag && status != kOfflineStatus;
}

}  // namespace

ServerDisplay server_display(api::CatalogServerItem item) {
    ServerDisplay row;
    // The test is on the length only: a mode of spaces is a tag.
    if (!item.server_mode.empty()) row.tags.push_back(item.server_mode);
    if (!item.difficulty.empty()) row.tags.push_back(item.difficulty);
    row.online = online_by(item.is_online, item.online, item.status);
    // server_mode is still whole here because the tags took a copy of it; an eyebrow present but
    // empty stays empty.
    row.eyebrow = item.eyebrow ? std::move(*item.eyebrow) : text::to_upper_full(item.server_mode);
    row.slug = std::move(item.slug);
    row.name = std::move(item.name);
    row.minecraft_version = std::move(item.minecraft_version);
    row.summary = std::move(item.summary);
    row.description = std::move(item.description).value_or(std::string());
    row.hero_image_url = std::move(item.hero_image_url);
    row.status = std::move(item.status);
    row.recommended_ram_gb = item.recommended_ram_gb;
    row.id = item.id;
    // Only an absent value becomes 4; an explicit 0 from the record is kept.
    row.minimum_ram_gb = item.minimum_ram_gb.value_or(kDefaultMinimumRamGb);
    row.online_players = item.online_players.value_or(0);
    row.max_players = item.max_players.value_or(0);
    return row;
}

std::vector<ServerDisplay> server_displays(std::vector<api::CatalogServerItem> items) {
    std::vector<ServerDisplay> rows;
    rows.reserve(items.size());
    for (auto& item : items) rows.push_back(server_display(std::move(item)));
    return rows;
}

void apply_monitoring(std::vector<ServerDisplay>& rows, const api::MonitoringSummary& summary) {
    const auto& items = summary.servers;
    for (auto& row : rows) {
        auto it = std::find_if(items.begin(), items.end(), [&](const api::ServerMonitoringItem& item) {
            // Either key is enough, so an earlier item matching by slug beats a later one matching
            // by id.
            return item.id == row.id || item.slug == row.slug;
        });
        if (it == items.end()) continue;
        row.status = it->status;
        row.online = online_by(it->is_online, it->online, it->status);
        row.online_players = it->online_players;
        row.max_players = it->max_players;
    }
}

}  // namespace qm::app
