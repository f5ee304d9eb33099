/*
 * Prints each effect record as one line of text for debugging. Every record has its own printer,
 * and the one for the Effect variant hands over to the printer of the record it holds. Passwords
 * and tokens pass through one helper that receives only a yes or no, so their text never reaches
 * the stream; names, addresses and digests are printed as they are. Paths are turned into UTF-8
 * text first.
 */
#include "app/core/effects.hpp"

#include <ostream>

#include "common/paths.hpp"

namespace qm::app::fx {

namespace {

// Tokens are secrets: the debug forms say whether one is there, never what it is.
const char* secret(bool present) { return present ? "<hidden>" : "none"; }

// Shared by the printers of Resume and SaveSettings, so a settings field added here shows in both.
// The path is converted by hand because the stream operator of std::filesystem::path would add
// quotes of its own.
void print_settings(std::ostream& os, const config::LauncherConfig& c) {
    os << "LauncherConfig { api_base_url: \"" << c.api_base_url << "\", game_directory: \""
       << paths::to_utf8(c.game_directory) << "\", memory_mb: " << c.memory_mb
       << ", client_token: " << secret(!c.client_token.empty()) << ", debug_mode: " << c.debug_mode
       << ", last_version: " << (c.last_version ? "\"" + *c.last_version + "\"" : std::string("none")) << " }";
}

}  // namespace

// Two client tokens can appear here, one from the settings and one from the stored session. Each
// is tested by itself, so the output shows which of them is missing.
std::ostream& operator<<(std::ostream& os, const Resume& e) {
    os << "Resume { settings: ";
    print_settings(os, e.settings);
    return os << ", session: { refresh_token: " << secret(!e.session.refresh_token.empty())
              << ", client_token: " << secret(!e.session.metadata.client_token.empty()) << ", profile_name: \""
              << e.session.metadata.profile_name << "\" }, sign_ins_before: " << e.sign_ins_before << " }";
}

// The token is optional here, so the test is has_value: a token that is present but empty still
// prints as "<hidden>", unlike the plain string tokens of other effects, which are tested with
// empty().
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

// The record has no fields, so its name is the whole output and the parameter stays unnamed.
std::ostream& operator<<(std::ostream& os, const QueryLatestWindow&) { return os << "QueryLatestWindow"; }

std::ostream& operator<<(std::ostream& os, const QueryScaleFactor& e) {
    return os << "QueryScaleFactor { window: " << e.window << " }";
}

// The user name is printed in full; for the password and the client token only an empty string
// shows as "none".
std::ostream& operator<<(std::ostream& os, const SignIn& e) {
    return os << "SignIn { base_url: \"" << e.base_url << "\", username: \"" << e.username
              << "\", password: " << secret(!e.password.empty()) << ", client_token: " << secret(!e.client_token.empty())
              << " }";
}

std::ostream& operator<<(std::ostream& os, const SignOut& e) {
    return os << "SignOut { base_url: \"" << e.base_url << "\", refresh_token: " << secret(!e.refresh_token.empty())
              << " }";
}

// A present tag is quoted and an absent one is not, so a tag whose text is none still differs from
// no tag at all. The outer parentheses are needed, as << binds more tightly than the conditional
// operator.
std::ostream& operator<<(std::ostream& os, const CheckPlayerHead& e) {
    return os << "CheckPlayerHead { base_url: \"" << e.base_url << "\", player: \"" << e.player << "\", head_url: \""
              << e.head_url << "\", etag: " << (e.etag ? "\"" + *e.etag + "\"" : std::string("none")) << " }";
}

// The attempt and the session number tell apart two refreshes whose other fields print alike.
std::ostream& operator<<(std::ostream& os, const RefreshForLaunch& e) {
    return os << "RefreshForLaunch { base_url: \"" << e.base_url << "\", refresh_token: "
              << secret(!e.refresh_token.empty()) << ", client_token: " << secret(!e.client_token.empty())
              << ", attempt: " << e.attempt << ", session: " << e.session << " }";
}

// The update's fields sit in braces of their own, so the url inside them is not mistaken for
// base_url.
std::ostream& operator<<(std::ostream& os, const DownloadUpdate& e) {
    return os << "DownloadUpdate { base_url: \"" << e.base_url << "\", info: { url: \"" << e.info.url << "\", md5: \""
              << e.info.md5 << "\", size: " << e.info.size << " } }";
}

std::ostream& operator<<(std::ostream& os, const CheckUpdateCandidate& e) {
    return os << "CheckUpdateCandidate { candidate: \"" << paths::to_utf8(e.candidate) << "\", md5: \"" << e.md5 << "\" }";
}

// The request number separates repeated fetches of the same slug.
std::ostream& operator<<(std::ostream& os, const FetchServerDetail& e) {
    return os << "FetchServerDetail { base_url: \"" << e.base_url << "\", slug: \"" << e.slug
              << "\", access_token: " << secret(e.access_token.has_value()) << ", request: " << e.request << " }";
}

std::ostream& operator<<(std::ostream& os, const FetchNewsPage& e) {
    return os << "FetchNewsPage { base_url: \"" << e.base_url << "\", page: " << e.page << " }";
}

std::ostream& operator<<(std::ostream& os, const FetchNewsArticle& e) {
    return os << "FetchNewsArticle { base_url: \"" << e.base_url << "\", slug: \"" << e.slug << "\" }";
}

std::ostream& operator<<(std::ostream& os, const FetchMonitoring& e) {
    return os << "FetchMonitoring { base_url: \"" << e.base_url << "\" }";
}

std::ostream& operator<<(std::ostream& os, const LoadContentImages& e) {
    os << "LoadContentImages { base_url: \"" << e.base_url << "\", addresses: [";
    // The separator comes before every address but the first: a and b print as ["a", "b"], and an
    // empty list prints as [].
    for (std::size_t i = 0; i < e.addresses.size(); ++i) os << (i ? ", \"" : "\"") << e.addresses[i] << "\"";
    return os << "] }";
}

// Most of the output comes from the launch parameters; cancel and attempt belong to the effect
// itself. The player's name and UUID are printed openly, the access token only as present or not.
std::ostream& operator<<(std::ostream& os, const LaunchPipeline& e) {
    const runner::LaunchParams& p = e.params;
    os << "LaunchPipeline { api_base_url: \"" << p.api_base_url << "\", game_directory: \""
       << paths::to_utf8(p.game_directory) << "\", server_slug: \"" << p.server_slug << "\", server_name: \""
       << p.server_name << "\", minecraft_version: \"" << p.minecraft_version << "\", player_name: \""
       << p.player_name << "\", player_uuid: \"" << p.player_uuid
       << "\", access_token: " << secret(!p.access_token.empty()) << ", optional_mods: {";
    // Each entry brings its own leading space and the closing brace brings another, so no entries
    // print as "{ }". Entries are parted by a space, without a comma.
    for (const auto& [id, on] : p.optional_mods) os << " " << id << ": " << on;
    // The word "held" tells that a cancel flag is attached, not that a cancel was asked for.
    return os << " }, memory_mb: " << p.memory_mb << ", cancel: " << (e.cancel ? "held" : "none")
              << ", attempt: " << e.attempt << " }";
}

std::ostream& operator<<(std::ostream& os, const PickGameFolder&) { return os << "PickGameFolder"; }

std::ostream& operator<<(std::ostream& os, const MoveGameFolder& e) {
    return os << "MoveGameFolder { from: \"" << paths::to_utf8(e.from) << "\", to: \"" << paths::to_utf8(e.to)
              << "\", data_dir: \"" << paths::to_utf8(e.data_dir) << "\" }";
}

// The slugs keep the order of the list, so two lists with the same servers in another order print
// differently.
std::ostream& operator<<(std::ostream& os, const SaveRecentServers& e) {
    os << "SaveRecentServers { slugs: [";
    for (std::size_t i = 0; i < e.servers.slugs.size(); ++i) os << (i ? ", \"" : "\"") << e.servers.slugs[i] << "\"";
    return os << "] }";
}

std::ostream& operator<<(std::ostream& os, const SaveSettings& e) {
    os << "SaveSettings { settings: ";
    print_settings(os, e.settings);
    // The purpose is cast to int and prints as its enumerator's number, so reading it back takes
    // the enum's declaration.
    return os << ", why: " << int(e.why) << " }";
}

// All three tokens of the sign-in are masked one by one; the profile name is what identifies the
// player in the output. The flag prints as 1 or 0 unless the stream was set to boolalpha.
std::ostream& operator<<(std::ostream& os, const SaveSession& e) {
    return os << "SaveSession { access_token: " << secret(!e.signed_in.access_token.empty())
              << ", refresh_token: " << secret(!e.signed_in.refresh_token.empty())
              << ", client_token: " << secret(!e.signed_in.client_token.empty()) << ", profile_name: \""
              << e.signed_in.profile.name << "\", only_replacing: " << e.only_replacing << " }";
}

std::ostream& operator<<(std::ostream& os, const ClearSession&) { return os << "ClearSession"; }

// Loads for different purposes can carry the same attempt number, so both values are needed to
// tell them apart.
std::ostream& operator<<(std::ostream& os, const LoadSession& e) {
    return os << "LoadSession { why: " << int(e.why) << ", attempt: " << e.attempt << " }";
}

std::ostream& operator<<(std::ostream& os, const SaveServerSettings& e) {
    os << "SaveServerSettings { game_dir: \"" << paths::to_utf8(e.game_dir) << "\", slug: \"" << e.slug
       << "\", optional_mods: {";
    // Same layout as the optional mods of LaunchPipeline, which keeps the two easy to compare.
    for (const auto& [id, on] : e.settings.optional_mods) os << " " << id << ": " << on;
    return os << " } }";
}

// The number goes through std::to_string because both arms of the conditional need a common type:
// 8 prints as 8, no recommendation as none.
std::ostream& operator<<(std::ostream& os, const LoadServerSettings& e) {
    return os << "LoadServerSettings { game_dir: \"" << paths::to_utf8(e.game_dir) << "\", slug: \"" << e.slug
              << "\", recommended_ram_gb: "
              << (e.recommended_ram_gb ? std::to_string(*e.recommended_ram_gb) : std::string("none"))
              << ", why: " << int(e.why) << ", request: " << e.request << " }";
}

// Only the size of the picture is printed, as its raw bytes would flood the text and need not be
// printable.
std::ostream& operator<<(std::ostream& os, const SaveAvatar& e) {
    return os << "SaveAvatar { player: \"" << e.player << "\", bytes: " << e.bytes.size() << ", url: \"" << e.url
              << "\", etag: " << (e.etag ? "\"" + *e.etag + "\"" : std::string("none")) << " }";
}

std::ostream& operator<<(std::ostream& os, const OpenUrl& e) { return os << "OpenUrl { url: \"" << e.url << "\" }"; }

// The candidates are printed in the order they will be tried. Printing does not look at the disk,
// so the output doesn't tell which folder gets opened.
std::ostream& operator<<(std::ostream& os, const OpenFolder& e) {
    os << "OpenFolder { candidates: [";
    for (std::size_t i = 0; i < e.candidates.size(); ++i)
        os << (i ? ", \"" : "\"") << paths::to_utf8(e.candidates[i]) << "\"";
    return os << "], fallback: \"" << paths::to_utf8(e.fallback) << "\" }";
}

std::ostream& operator<<(std::ostream& os, const StopGame& e) { return os << "StopGame { pid: " << e.pid << " }"; }

// Prints the same two fields as CheckUpdateCandidate; the leading name is what tells the check
// from the swap.
std::ostream& operator<<(std::ostream& os, const InstallUpdate& e) {
    return os << "InstallUpdate { candidate: \"" << paths::to_utf8(e.candidate) << "\", md5: \"" << e.md5 << "\" }";
}

std::ostream& operator<<(std::ostream& os, const LoadLogos& e) {
    return os << "LoadLogos { scale_factor: " << e.scale_factor << " }";
}

// The sender is left out, so two requests with different channels print the same although the
// records may compare unequal.
std::ostream& operator<<(std::ostream& os, const ShowTrayIcon&) { return os << "ShowTrayIcon"; }
std::ostream& operator<<(std::ostream& os, const HideTrayIcon&) { return os << "HideTrayIcon"; }

// A new alternative of Effect needs a printer of its own. Without one the code can still compile:
// the record converts implicitly to Effect, which calls this operator again without end.
std::ostream& operator<<(std::ostream& os, const Effect& e) {
    std::visit([&](const auto& effect) { os << effect; }, e);
    return os;
}

}  // namespace qm::app::fx
