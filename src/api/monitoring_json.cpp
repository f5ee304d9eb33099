/*
 * Turns the JSON of the monitoring figures into the plain structs, field by field. Each reader
 * wraps the value in a Record, asks it for the camelCase keys and lets the Record's finish()
 * produce the Result, so no read is checked on its own.
 */
#include "api/monitoring_json.hpp"

namespace qm::json {

using std::int32_t;
using std::int64_t;
using std::string;

Result<api::ServerMonitoringItem, Error> Decode<api::ServerMonitoringItem>::read(const Value& v) {
    Record r(v, "struct ServerMonitoringItem");
    api::ServerMonitoringItem x;
    x.id = r.required<int64_t>("id");
    x.slug = r.required<string>("slug");
    x.name = r.required<string>("name");
    x.status = r.required<string>("status");
    x.is_online = r.optional<bool>("isOnline");
    x.online = r.optional<bool>("online");
    x.online_players = r.required<int32_t>("onlinePlayers");
    x.max_players = r.required<int32_t>("maxPlayers");
    x.record_players = r.required<int32_t>("recordPlayers");
    x.record_players_at = r.optional<string>("recordPlayersAt");
    x.last_ping_at = r.optional<string>("lastPingAt");
    return r.finish(std::move(x));
}

Result<api::MonitoringSummary, Error> Decode<api::MonitoringSummary>::read(const Value& v) {
    Record r(v, "struct MonitoringSummary");
    api::MonitoringSummary x;
    // The totals come from their own keys and are not counted from `servers`: a total_servers of 5
    // beside a list of 4 entries is stored as it stands.
    x.total_online_players = r.required<int32_t>("totalOnlinePlayers");
    x.total_max_players = r.required<int32_t>("totalMaxPlayers");
    x.total_servers = r.required<int32_t>("totalServers");
    x.online_servers_count = r.required<int32_t>("onlineServersCount");
    x.total_community_players = r.required<int64_t>("totalCommunityPlayers");
    x.measured_at = r.optional<string>("measuredAt");
    x.servers = r.required<std::vector<api::ServerMonitoringItem>>("servers");
    // The outcome is settled only here, so a new field must be read above this line.
    return r.finish(std::move(x));
}

}  // namespace qm::json
