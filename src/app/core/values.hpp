// The small value types of the application state: the pages of the signed-in shell, the toasts, the running
// game, the crash report, the answer of the player-head check, the order of the mod list, the catalogue row
// and the launcher update found by the update check. Plain copyable records; the state and the messages hold
// them by value.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/handles.hpp"

namespace qm::app {

// The monotonic clock of the toasts, the game timer and the subscriptions' ticks.
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The toolkit's id of the main window.
using WindowId = std::uint64_t;

// The page of the signed-in shell.
enum class Tab : std::uint8_t {
    Auth = 0,
    Dashboard = 1,
    Servers = 2,
    ServerDetail = 3,
    News = 4,
    NewsArticle = 5,
    Settings = 6,
};

// Decides a toast's colour.
enum class ToastKind : std::uint8_t {
    Success = 0,  // a finished action
    Error = 1,    // a failed action
    Warning = 2,  // a refused or degraded action
    Info = 3,     // neutral information
};

struct Toast {
    std::string text;    // trimmed, first letter upper-cased
    Instant expires_at;  // read only by the core
    std::uint64_t id = 0;  // unique within the run
    ToastKind kind = ToastKind::Info;
    bool operator==(const Toast&) const = default;
};

// The game process started by the launcher, while it runs.
struct RunningGame {
    std::string server_name;  // compared byte for byte with ServerDisplay::name by the screens
    Instant started_at;
    std::uint64_t elapsed_secs = 0;  // refreshed by the game timer
    std::uint32_t pid = 0;
    bool operator==(const RunningGame&) const = default;
};

// The report of a game run that ended with an error.
struct CrashReportInfo {
    std::string server_name;         // "Minecraft" when no server was selected
    std::vector<std::string> lines;  // the last output lines of the run
    std::int32_t exit_code = 0;
    bool operator==(const CrashReportInfo&) const = default;
};

// The answer of the conditional player-head download. Bytes are kept as the back-end client gives them (the
// avatar cache stores them); the job decodes them, so that the GUI thread only files the picture.
struct AvatarCheckResult {
    std::string url;                   // the address as the profile gave it
    std::optional<std::string> bytes;  // none: the picture did not change
    std::optional<std::string> etag;   // without its quotes; only together with bytes
    std::optional<ui::ImageHandle> picture;  // the bytes decoded; present exactly when they are
    bool operator==(const AvatarCheckResult&) const = default;
};

// The order of the main mods of a server's detail page.
enum class ModSort : std::uint8_t { NameAsc = 0, NameDesc = 1, ModsFirst = 2, AddonsFirst = 3 };

// The four orders in the order the pick list offers them.
inline constexpr std::array<ModSort, 4> kModSorts{ModSort::NameAsc, ModSort::NameDesc, ModSort::ModsFirst,
                                                 ModSort::AddonsFirst};

// The pick list's text of an order.
std::string_view to_string(ModSort sort);

// One catalogue row as the screens show it, made from the back end's server record.
struct ServerDisplay {
    std::string slug;
    std::string name;
    std::string eyebrow;
    std::string minecraft_version;
    std::string summary;
    std::string description;  // empty when the back end sent none
    std::optional<std::string> hero_image_url;
    std::string status;             // replaced by the monitoring figures
    std::vector<std::string> tags;  // server mode, then difficulty, each when not empty
    std::optional<std::int32_t> recommended_ram_gb;
    std::int64_t id = 0;
    std::int32_t minimum_ram_gb = 4;
    std::int32_t online_players = 0;
    std::int32_t max_players = 0;
    bool online = false;  // never true with the status "OFFLINE"
    bool operator==(const ServerDisplay&) const = default;
};

// A launcher update found by the update check.
struct UpdateInfo {
    std::string url;     // download address
    std::string md5;     // expected digest, lower-case hex
    std::uint64_t size = 0;  // bytes
    bool operator==(const UpdateInfo&) const = default;
};

// The logo at its three sizes for one scale factor. Until the embedded pictures exist the handles are empty.
struct LogoHandles {
    float scale_factor = 1;
    ui::ImageHandle large;   // 50 logical pixels
    ui::ImageHandle medium;  // 40
    ui::ImageHandle small;   // 18
    bool operator==(const LogoHandles&) const = default;
};

}  // namespace qm::app
