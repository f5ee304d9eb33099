// The choices the root view and its overlays make, as plain functions of the state or of one value: which base
// screen and which overlay are drawn, and the numbers and texts the overlays compute. The views only place
// what these return, so each rule is checked on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/migration.hpp"

namespace qm::app {

struct Launcher;

enum class BaseScreen : std::uint8_t { Splash, SignIn, Shell };

// The signed-in shell while a profile is present, the splash while a stored session is being restored, else
// the sign-in screen.
BaseScreen base_screen(const Launcher& s);

// The overlays in their priority order: the first whose condition holds is the one drawn. The launch overlay
// stays while a cancelled launch is still ending.
enum class OverlayKind : std::uint8_t {
    None,
    ConnectionError,
    UpdateModal,
    Migration,
    UpdatedNotice,
    Welcome,
    DebugConsole,
    Launch,
    CrashReport,
    BusyPreloader,
};

OverlayKind overlay_kind(const Launcher& s);

// Every overlay but the busy preloader lies over a click guard.
bool has_click_guard(OverlayKind overlay);

// The launch bar's fill in pixels of its 360: the percentage 100·p held to 1..100, as a share of 360, held to
// 4..360. A progress that is not a finite number counts as 0.
float launch_fill_width(float progress);

// "Запуск сборки {}" with the selected row's name, or "Minecraft" when the index is outside the catalogue.
std::string launch_title(const Launcher& s);

// The launch overlay's status line: the launch's own status, or while a cancelled launch is still ending, that.
inline constexpr std::string_view kLaunchEndingStatus = "Отмена запуска: завершается текущий этап…";
std::string_view launch_status_line(const Launcher& s);

// The busy preloader's status line: the status text when there is one, else what is loading.
std::string_view busy_status(const Launcher& s);

// The file being copied: whole when shorter than 47 bytes, else "..." and its last 43 bytes, the cut moved
// forward to the next character boundary so that the label holds whole characters only.
std::string migration_file_label(std::string_view file);

// The migration overlay's texts: before the first progress event its waiting texts, then the file label, the
// whole percentage and the count line.
std::string migration_status_label(const std::optional<migration::Progress>& progress);
std::string migration_percentage(const std::optional<migration::Progress>& progress);
std::string migration_count_line(const std::optional<migration::Progress>& progress);

// The migration bar as shares of 1000: the fraction × 1000 truncated, negatives and non-finite values taken as
// 0, capped at 1000; the empty part takes the rest.
struct BarShares {
    std::uint16_t filled = 0;
    std::uint16_t empty = 1000;
    bool operator==(const BarShares&) const = default;
};
BarShares migration_bar_shares(const std::optional<migration::Progress>& progress);

// The welcome emblem's initial: the first character of the name by the full upper-case mapping (which can
// give more than one character, ß → SS); "?" for an empty name.
std::string welcome_initial(std::string_view name);

// The top of the sign-in card in a builder of this height: centred, never above 48.
float auth_card_top(float height);

}  // namespace qm::app
