// The catalogue rows: a back-end server record turned into the row the screens show, and the monitoring
// figures applied onto the rows. `ServerDisplay` (app/values.hpp) says what each field holds.
#pragma once

#include <vector>

#include "api/catalog.hpp"
#include "api/monitoring.hpp"
#include "app/core/values.hpp"

namespace qm::app {

// One row from one record. The eyebrow is the record's own when it has the key (even empty), else the server
// mode in upper case; the tags are the server mode and the difficulty that are not empty; a server is online
// by "isOnline", else "online", else not, and never with the status "OFFLINE"; defaults fill only absent keys.
ServerDisplay server_display(api::CatalogServerItem item);
// The rows of a catalogue answer, in its order.
std::vector<ServerDisplay> server_displays(std::vector<api::CatalogServerItem> items);

// Refreshes the status, online flag and player figures of every row from the first item, in the summary's
// order, whose id or slug is the row's. Rows without such an item stay as they are.
void apply_monitoring(std::vector<ServerDisplay>& rows, const api::MonitoringSummary& summary);

}  // namespace qm::app
