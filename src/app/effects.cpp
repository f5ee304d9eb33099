/*
 * Writes effects as one-line text for debugging, each with its type name and, where it prints any,
 * its fields. Token fields go through `secret`, which reports only their presence, and paths go
 * through `paths::to_utf8`. The printer for the variant passes on to that of the effect it holds.
 */
#include "app/effects.hpp"

#include <ostream>

#include "common/paths.hpp"

namespace qm::app::fx {

namespace {

// Tokens are secrets: the debug forms say whether one is there, never what it is.
const char* secret(bool present) { return present ? "<hidden>" : "none"; }

// The path is converted to text first because streaming a `std::filesystem::path` adds quotes of
// its own. `debug_mode` shows as 0 or 1 unless the stream has `boolalpha` set.
void print_settings(std::ostream& os, const config::LauncherConfig& c) {
    os << "LauncherConfig { api_base_url: \"" << c.api_base_url << "\", game_directory: \""
       << paths::to_utf8(c.game_directory) << "\", memory_mb: " << c.memory_mb
       << ", client_token: " << secret(!c.client_token.empty()) << ", debug_mode: " << c.debug_mode
       << ", last_version: " << (c.last_version ? "\"" + *c.last_version + "\"" : std::string("none")) << " }";
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Resume& e) {
    os << "Resume { settings: ";
    print_settings(os, e.settings);
    return os << ", session: { refresh_token: " << secret(!e.session.refresh_token.empty())
              << ", client_token: " << secret(!e.session.metadata.client_token.empty()) << ", profile_name: \""
              << e.session.metadata.profile_name << "\" } }";
}

// Presence decides here, so an empty token inside the optional prints as hidden, while `Resume`
// prints its empty token strings as none.
std::ostream& operator<<(std::ostream& os, const FetchServers& e) {
    return os << "FetchServers { base_url: \"" << e.base_url << "\", access_token: " << secret(e.access_token.has_value())
              << " }";
}

std::ostream& operator<<(std::ostream& os, const FetchDashboardNews& e) {
    return os << "FetchDashboardNews { base_url: \"" << e.base_url << "\" }";
}

std::ostream& operator<<(std::ostream& os, const CheckForUpdate& e) {
    return os << "CheckForUpdate { base_url: \"" << e.base_url << "\" }";
}

std::ostream& operator<<(std::ostream& os, const QueryLatestWindow&) { return os << "QueryLatestWindow"; }

std::ostream& operator<<(std::ostream& os, const QueryScaleFactor& e) {
    return os << "QueryScaleFactor { window: " << e.window << " }";
}

std::ostream& operator<<(std::ostream& os, const PickGameFolder&) { return os << "PickGameFolder"; }

std::ostream& operator<<(std::ostream& os, const MoveGameFolder& e) {
    return os << "MoveGameFolder { from: \"" << paths::to_utf8(e.from) << "\", to: \"" << paths::to_utf8(e.to)
              << "\", data_dir: \"" << paths::to_utf8(e.data_dir) << "\" }";
}

std::ostream& operator<<(std::ostream& os, const SaveRecentServers& e) {
    os << "SaveRecentServers { slugs: [";
    // The first slug gets no comma: a, b prints as ["a", "b"], and an empty list as [].
    for (std::size_t i = 0; i < e.list.slugs.size(); ++i) os << (i ? ", \"" : "\"") << e.list.slugs[i] << "\"";
    return os << "] }";
}

// Each alternative needs its own printer: without one, the effect would convert back to `Effect`
// and this function would call itself without end.
std::ostream& operator<<(std::ostream& os, const Effect& e) {
    std::visit([&](const auto& effect) { os << effect; }, e);
    return os;
}

}  // namespace qm::app::fx
