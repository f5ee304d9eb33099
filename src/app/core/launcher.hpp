// The application state and its only writer. `Launcher` is one plain record: `boot` builds it with the first
// tasks, `update` takes one message at a time, changes the record and returns the follow-up work as data, and
// `subscription` says which timers and event sources must run. Apart from what it does through the ports
// (app/core/ports.hpp) the core touches nothing outside the record: no thread, no network, no Qt. The record holds
// its ports through one pointer of its own, so it moves but is never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/account.hpp"
#include "api/catalog.hpp"
#include "api/news.hpp"
#include "app/core/debug_log.hpp"
#include "app/core/editor_content.hpp"
#include "app/core/messages.hpp"
#include "app/core/ports.hpp"
#include "app/core/presentation.hpp"
#include "app/core/task.hpp"
#include "app/core/values.hpp"
#include "common/memory_rule.hpp"
#include "main/config.hpp"
#include "main/migration.hpp"
#include "main/recent_servers.hpp"
#include "main/server_config.hpp"
#include "tray/tray_event.hpp"
#include "runner/launch_records.hpp"
#include "sync/progress.hpp"
#include "ui/handles.hpp"
#include "ui/subscription.hpp"

namespace qm::ui {
class Element;  // the tree the views return: they are built in app/views, which include the layer
}  // namespace qm::ui

namespace qm::app {

// The most toasts shown at once, and their lives.
inline constexpr std::size_t kMaxToasts = 5;
inline constexpr std::chrono::milliseconds kToastLife{4500};
inline constexpr std::chrono::milliseconds kRollbackToastLife{6500};
// The focus that follows a shown window.
inline constexpr std::chrono::milliseconds kFocusDelay{120};

// The self-update's own work beyond what the update modal reads: the download, the health check, or a
// verified candidate that waits for the launcher to be idle before it is installed.
enum class UpdateWork : std::uint8_t { None, Downloading, HealthCheck, Waiting };

struct Launcher {
    // ---- settings, session and catalogue ----
    config::LauncherConfig config;
    std::optional<std::string> memory_error;  // present: every launch stops with this text
    std::uint16_t max_memory_mb = memory_rule::kLeastMb;
    // Read once at boot for the arms that need them later: the launcher's data folder, the user's home folder
    // (nothing when unknown) and the default settings.
    std::filesystem::path data_dir;
    std::optional<std::filesystem::path> home_dir;
    config::LauncherConfig default_settings;
    std::optional<api::Profile> profile;  // present: signed in
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::string login_username;
    std::string login_password;
    bool password_visible = false;
    bool remember_me = true;
    bool login_in_progress = false;
    bool restoring_session = false;
    std::optional<ui::ImageHandle> avatar;
    std::string status_message;
    std::vector<ServerDisplay> servers;
    std::size_t selected_server = 0;  // may lie outside `servers`: every reader checks it
    recent_servers::RecentServers recent_servers;
    std::optional<std::string> pending_launch;
    std::optional<api::CatalogServerDetail> server_detail;
    bool server_detail_loading = false;
    bool server_detail_mods_tab = false;
    std::optional<config::ServerConfig> server_config;
    std::string mod_search;
    ModSort mod_sort = ModSort::NameAsc;
    std::map<std::string, ui::ImageHandle> content_images;
    LogoHandles logos;
    bool offline = false;
    std::uint8_t reconnect_countdown = 5;

    // ---- the opened server page ----
    std::optional<std::string> server_config_slug;  // the server whose choices `server_config` holds
    std::uint64_t server_detail_request = 0;        // the latest OpenServerDetail: only its answer is kept

    // ---- news ----
    std::vector<api::NewsArticleItem> news;
    bool news_loading = true;
    std::optional<std::string> news_error;
    std::vector<api::NewsArticleItem> news_page_items;
    std::uint64_t news_page = 0;
    std::uint64_t news_total = 0;
    bool news_page_loading = false;
    std::optional<std::string> news_page_error;
    std::optional<std::string> selected_article_slug;
    std::optional<api::NewsArticleItem> selected_article;
    std::optional<std::string> article_error;

    // ---- window, overlays and notices ----
    std::optional<WindowId> window_id;
    bool window_hidden = false;
    // A show asked for (a wake-up, the tray) before the window's id was known: done once it is.
    bool show_once_window_known = false;
    // The notification-area icon is shown (its show answered so, and no hide followed). It is asked for while a
    // game runs outside debug mode and hidden when the game ends or the launcher quits.
    bool tray = false;
    tray::TraySender tray_sender = tray::make_tray_channel();
    Tab current_tab = Tab::Auth;
    std::vector<Toast> toasts;  // oldest first, at most kMaxToasts
    std::uint64_t next_toast_id = 1;
    bool welcome_overlay_visible = false;
    std::uint8_t welcome_overlay_countdown = 0;
    bool just_updated = false;
    bool updated_overlay_visible = false;
    std::uint8_t updated_overlay_countdown = 0;
    // A test's own length for the timed overlays' countdowns, read once at boot; nothing: the launcher's own.
    std::optional<std::uint8_t> timed_overlay_seconds;
    std::optional<UpdateInfo> update_info;
    std::string update_status;
    float update_progress = 0;
    bool update_in_progress = false;
    bool update_dismissed = false;
    // The self-update's work and what it works on. An update found while the launcher is busy is held back
    // (`update_held`), out of `update_info`, so that no modal covers what the player is doing.
    UpdateWork update_work = UpdateWork::None;
    std::optional<UpdateInfo> update_held;
    UpdateInfo update_job;                     // the update being downloaded, checked or waiting
    std::filesystem::path update_candidate;    // its downloaded file, once the download has ended

    // ---- settings page and game-folder move ----
    std::string game_directory_input;
    bool migrating = false;
    std::optional<std::filesystem::path> migration_target;
    std::optional<migration::Progress> migration_progress;

    // ---- launch and game ----
    bool launching = false;
    runner::CancelFlag launch_cancel;  // null: none
    std::string launch_status;
    float launch_progress = 0;
    std::optional<sync::SyncProgress> sync_progress;
    std::optional<RunningGame> running_game;
    bool stop_requested = false;
    std::optional<CrashReportInfo> crash_report;
    EditorContent crash_log;
    SpanTable crash_log_spans = empty_span_table();
    // Launch attempts are numbered so that the answers of an earlier attempt never drive a later one.
    std::uint64_t launch_attempt = 0;       // the latest attempt (0: none yet)
    bool launch_attempt_open = false;       // its refresh has not answered, or its pipeline is not over yet
    bool launch_attempt_cancelled = false;  // the player cancelled it
    float launch_stage_from = 0;            // the fraction of the last pipeline status: where the stage began

    // ---- debug console ----
    bool debug_console_open = false;
    bool debug_auto_scroll = true;
    DebugLog debug_log;

    // ---- sign-in bookkeeping ----
    // The player's own sign-ins submitted so far: a session restore that started before the latest of them gives
    // way to it, and its answer changes nothing.
    std::uint64_t sign_ins_submitted = 0;
    // The sessions held so far: every sign-in that succeeds and every sign-out begins a new one, so that a token
    // refresh started for an earlier session cannot sign its player back in when it answers late.
    std::uint64_t session_number = 0;

    // ---- driven by the program loop ----
    // The initial state from the settings, the command line, the memory, the stored session and the recently
    // played servers, with the first batch of tasks.
    static std::pair<Launcher, Task> boot(ports::Ports ports);
    Task update(Message message);
    ui::Subscriptions subscription() const;

    // ---- the screens (app/views/*.cpp) ----
    // They read the state and return a tree whose interactions are messages; they change nothing and start no
    // work. A size-aware part of a tree reads the state when it is laid out, so a tree is laid out while the
    // state that built it lives (the program loop lays out every tree right after building it).
    ui::Element view() const;
    ui::Element view_splash_screen() const;
    ui::Element view_connection_overlay() const;
    ui::Element view_update_modal() const;
    ui::Element view_migration_overlay() const;
    ui::Element view_updated_overlay() const;
    ui::Element view_welcome_overlay() const;
    ui::Element view_auth_screen() const;
    ui::Element view_auth_sized(float width, float height) const;
    ui::Element view_authenticated(ui::Size size, const api::Profile& profile) const;
    ui::Element view_debug_console() const;
    ui::Element view_launch_overlay() const;
    ui::Element view_crash_overlay() const;
    ui::Element view_busy_preloader() const;
    ui::Element view_toasts() const;
    static ui::Element view_window_controls();
    // The settings page of the signed-in shell (app/views/settings.cpp).
    ui::Element view_settings() const;

    // ---- the signed-in shell, its chrome, the home page and the news (app/views/shell.cpp, dashboard.cpp,
    // news.cpp) ----
    // A frosted glass card of exactly `at`'s size holding the content; `at` must be where the layout puts the
    // card in a window of `window`'s size, or the frost does not line up with the background behind it.
    static ui::Element view_glass_panel(ui::Element content, ui::Size window, ui::Rect at);
    ui::Element view_sidebar(ui::Size window) const;
    ui::Element view_topbar(const api::Profile& profile) const;
    // The pages the shell frames; each fills the content panel.
    ui::Element view_dashboard_sized(ui::Size content, ui::Size window) const;
    ui::Element view_news_page() const;
    ui::Element view_news_article() const;
    // A news card of the given height sending `msg::OpenNewsArticle` with the article's slug: the home page's
    // variant or the news page's.
    ui::Element view_news_card(const api::NewsArticleItem& article, float height, bool dashboard) const;
    // The home page's row of the three latest articles, sized by the space it is given.
    ui::Element view_news_section() const;
    // The loading line, the error with a retry that sends `retry`, or the notice that there are no news.
    static ui::Element view_news_feedback(bool loading, const std::optional<std::string>& error, Message retry);

    // The server pages (app/views/servers.cpp, server_detail.cpp, mods.cpp). A card takes the
    // row at `index` of `servers` with the sizes the dashboard chose; the dashboard draws no card for a position
    // past the end of the list.
    ui::Element view_servers_list() const;
    ui::Element view_server_card(std::size_t index, const ServerDisplay& server, float card_width, float card_height,
                                 float artwork_height) const;
    ui::Element view_server_detail() const;
    static ui::Element mod_badge(std::string text, ui::Color tint);
    ui::Element view_optional_mod_card(const api::CatalogModItem& mod) const;
    static ui::Element view_required_mod_card(const api::CatalogModItem& mod, std::string_view fallback_version);

    // ---- used by the arms ----
    void add_toast(std::string_view text, ToastKind kind);
    // Appends the lines of a text (a text with line feeds is several lines; a CR before a LF is dropped).
    // The debug console's buffer brought up to its lines with the state's presenter, following the newest line
    // when the console does.
    void rebuild_debug_log_content() { debug_log.rebuild(ports_->presenter, debug_auto_scroll); }
    // Asks for the tray icon, unless it is shown.
    Task show_tray() const;
    // Hides the icon, if it is shown.
    Task hide_tray();
    Task hide_launcher();
    Task show_launcher();
    // Forgets the player here: the profile, both tokens and the head picture, back to the sign-in page; the
    // returned task clears the stored session.
    Task sign_out_locally();
    Task quit_launcher();
    // Stops the running game (the returned task) and says so.
    Task stop_running_game();
    // The restore of a remembered session on the current settings, which a sign-in of the player's own submitted
    // after it wins over.
    fx::Resume session_restore(session::StoredSession stored) const;
    // A game runs or is being stopped, a launch or the game-folder move runs, or a crash report is shown: a
    // restart now would end or cut short what the player is doing, so no update is installed.
    bool busy() const;
    // A cancelled launch that is still ending: its refresh has not answered yet, or its pipeline finishes the
    // stage it was in. No launch starts until it is over, so the launch overlay stays, saying so.
    bool cancelled_launch_ending() const { return launch_attempt_cancelled && launch_attempt_open && !launching; }
    // The self-update's work owed to an idle launcher: a held update is taken, a waiting candidate installed.
    Task owed_update();
    // The catalogue, news and pictures (app/core/flows/catalog.cpp, news.cpp).
    Task load_news_page(std::uint64_t page);
    Task perform_reconnect();
    // One download task for the addresses that are not blank, not loaded yet and not listed before in the
    // same call; the empty task when none is left.
    Task load_content_images(const std::vector<std::string_view>& addresses);
    // Every play request goes through here: the refusals, then the token refresh or the pipeline.
    Task start_game_launch();
    // The refresh with this token, else the pipeline on the token held, else the sign-in page.
    Task refresh_before_launch(std::optional<std::string> refresh);
    // The launch attempt goes on with the remembered session's token (read for it).
    Task launch_with_stored_session(std::uint64_t attempt,
                                    Result<std::optional<session::StoredSession>, std::string> stored);
    // The checks of the selected row (each refusal ends the launch with its notice): the game's memory.
    std::optional<std::uint16_t> launch_memory_for_selection();
    // The pipeline for the selected row, after the memory checks: its server's settings are read first.
    Task execute_launch_pipeline();
    // The pipeline of the launch attempt, with the optional mods of the server's settings read for it.
    Task launch_with_server_settings(std::uint64_t attempt, std::string_view slug,
                                     const config::ServerConfig& server_settings);
    // Starts moving the game's files to the folder, unless a game runs, a launch or another move is under way
    // (each refused with a toast).
    Task trigger_game_dir_migration(std::filesystem::path new_folder);

    Launcher(Launcher&&) noexcept = default;
    Launcher& operator=(Launcher&&) noexcept = default;

private:
    explicit Launcher(ports::Ports ports) : ports_(std::make_unique<ports::Ports>(ports)) {}

    // The arms of `update`, one per message (app/launcher_arms.hpp).
    struct Arms;

    std::unique_ptr<ports::Ports> ports_;
};

// The launch request of the command line: the first server slug that "--launch=SLUG" or "--launch SLUG" names,
// the program path included in the scan (see the definition for the rules).
std::optional<std::string> launch_request(const std::vector<std::string>& arguments);

// The addresses the link arms open.
std::string register_page_url();
std::string forgot_password_page_url();
std::string profile_page_url();
inline constexpr std::string_view kVkPageUrl = "https://vk.com/quillmarsh";
inline constexpr std::string_view kDiscordInviteUrl = "https://discord.gg/quillmarsh";
inline constexpr std::string_view kTelegramChannelUrl = "https://t.me/quillmarsh";

// ---- what the signed-in shell computes (app/views/shell.cpp, dashboard.cpp, news.cpp) ----
// The shell's two panels in a window of this size: the sidebar (32, 84, 246, ch) and the content area
// (294, 84, cw, ch), with cw = W − 326 and ch = H − 116, each at least 1.
ui::Rect shell_sidebar_rect(ui::Size window);
ui::Rect shell_content_rect(ui::Size window);
// A game's running time as hours:minutes:seconds, two digits each at least; the hours do not wrap.
std::string format_elapsed(std::uint64_t seconds);

// The home page's heights for a content area of this size: the welcome banner, the recently played servers
// and the news, and the server cards that four fill the recently played row with. Rounding is half away from
// zero; the card width keeps its fraction.
struct DashboardSizes {
    float welcome_height = 0;
    float recent_height = 0;
    float news_height = 0;
    float card_width = 0;
    float card_height = 0;
    float card_art_height = 0;
    bool operator==(const DashboardSizes&) const = default;
};
DashboardSizes dashboard_sizes(ui::Size content);

// A publication time as DD.MM.YYYY from its first 10 bytes ("2024-03-05T10:00:00Z" → "05.03.2024"); those 10
// bytes unchanged when they do not split into three pieces at "-"; empty when the time is absent, shorter than
// 10 bytes, or the cut would split a character.
std::string format_news_date(const std::optional<std::string>& published_at);

// The news page's pager: fx::kNewsPageSize articles a page, at least one page. A step is absent (its button
// disabled) while a page loads or when there is no page that way.
struct NewsPager {
    std::string label;  // "{page + 1} / {pages}"
    std::optional<std::uint64_t> previous;
    std::optional<std::uint64_t> next;
    bool operator==(const NewsPager&) const = default;
};
NewsPager news_pager(std::uint64_t page, std::uint64_t total, bool loading);

}  // namespace qm::app
