// The readers of the monitoring figures in the back end's JSON. Only the client's exchange reads them: code that
// holds the figures includes api/monitoring.hpp alone.
#pragma once

#include "api/monitoring.hpp"
#include "common/json.hpp"

namespace qm::json {
template <>
struct Decode<api::ServerMonitoringItem> {
    static Result<api::ServerMonitoringItem, Error> read(const Value& v);
};
template <>
struct Decode<api::MonitoringSummary> {
    static Result<api::MonitoringSummary, Error> read(const Value& v);
};
}  // namespace qm::json
