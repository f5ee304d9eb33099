// The live monitoring figures: the network's totals and one entry per server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::api {

struct ServerMonitoringItem {
    std::int64_t id = 0;
    std::string slug;
    std::string name;
    std::string status;
    // Filled from its own JSON key, as `online` is from another; neither is derived from the
    // other, and an empty optional is distinct from false.
    std::optional<bool> is_online;
    std::optional<bool> online;
    std::int32_t online_players = 0;
    std::int32_t max_players = 0;
    std::int32_t record_players = 0;
    std::optional<std::string> record_players_at;
    std::optional<std::string> last_ping_at;

    bool operator==(const ServerMonitoringItem&) const = default;
};

struct MonitoringSummary {
    std::int32_t total_online_players = 0;
    std::int32_t total_max_players = 0;
    std::int32_t total_servers = 0;
    std::int32_t online_servers_count = 0;
    std::int64_t total_community_players = 0;
    std::optional<std::string> measured_at;
    std::vector<ServerMonitoringItem> servers;

    // Compares the servers element by element in order, so the same servers in another order, or a
    // new measured_at alone, make two summaries unequal.
    bool operator==(const MonitoringSummary&) const = default;
};

}  // namespace qm::api
