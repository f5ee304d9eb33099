/*
 * Turns the launcher's state or a single value into the choice, number or text that a view places,
 * and changes nothing. Screen and overlay come from tests that return at the first match, so
 * moving a line changes what hides what. Progress that is not finite becomes 0 before any
 * arithmetic. The status lines are returned as views of the launcher's own strings or of literals,
 * so they must not outlast the launcher or a change to those strings.
 */
#include "app/views/rules.hpp"

#include <QString>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/core/launcher.hpp"
#include "common/text.hpp"

namespace qm::app {

namespace {

// A value the layout or a format can use: anything that is not a finite number counts as 0.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

constexpr std::size_t kWholeLabelBytes = 47;  // shorter than this: shown whole
// With the three dots a shortened label has at most 46 bytes, so it never exceeds the longest name
// shown whole.
constexpr std::size_t kLabelTailBytes = 43;
constexpr float kLaunchBarWidth = 360;

}  // namespace

BaseScreen base_screen(const Launcher& s) {
    if (s.profile) return BaseScreen::Shell;
    return s.restoring_session ? BaseScreen::Splash : BaseScreen::SignIn;
}

OverlayKind overlay_kind(const Launcher& s) {
    if (s.offline) return OverlayKind::ConnectionError;
    // An update in progress shows even when its notice was dismissed.
    if (s.update_in_progress || (s.update_info && !s.update_dismissed)) return OverlayKind::UpdateModal;
    if (s.migrating) return OverlayKind::Migration;
    if (s.updated_overlay_visible) return OverlayKind::UpdatedNotice;
    if (s.welcome_overlay_visible) return OverlayKind::Welcome;
    if (s.debug_console_open) return OverlayKind::DebugConsole;
    if (s.launching || s.cancelled_launch_ending()) return OverlayKind::Launch;
    if (s.crash_report) return OverlayKind::CrashReport;
    if (s.login_in_progress || s.server_detail_loading) return OverlayKind::BusyPreloader;
    return OverlayKind::None;
}

bool has_click_guard(OverlayKind overlay) {
    return overlay != OverlayKind::None && overlay != OverlayKind::BusyPreloader;
}

float launch_fill_width(float progress) {
    // NaN must go before the clamp, which would pass it through. Progress 0 is held to 1 percent,
    // which is 3.6 pixels and is raised to 4; 0.5 gives 180.
    const float percent = std::clamp(finite_or_zero(progress) * 100.0f, 1.0f, 100.0f);
    return std::clamp(percent / 100.0f * kLaunchBarWidth, 4.0f, kLaunchBarWidth);
}

std::string launch_title(const Launcher& s) {
    // The index is tested before it is used, which also covers an empty list.
    const std::string_view name =
        s.selected_server < s.servers.size() ? std::string_view(s.servers[s.selected_server].name) : "Minecraft";
    return fmt::format("Запуск сборки {}", name);
}

std::string_view launch_status_line(const Launcher& s) {
    return s.cancelled_launch_ending() ? kLaunchEndingStatus : std::string_view(s.launch_status);
}

std::string_view busy_status(const Launcher& s) {
    if (!s.status_message.empty()) return s.status_message;
    return s.server_detail_loading ? "Загрузка данных сервера..." : "Связь с сервером QuillMarsh...";
}

std::string migration_file_label(std::string_view file) {
    if (file.size() < kWholeLabelBytes) return std::string(file);
    // A name of 47 bytes starts its tail at byte 4.
    std::size_t start = file.size() - kLabelTailBytes;
    // A cut inside a character moves on to the start of the next one.
    while (start < file.size() && (static_cast<unsigned char>(file[start]) & 0xC0) == 0x80) ++start;
    return "..." + std::string(file.substr(start));
}

std::string migration_status_label(const std::optional<migration::Progress>& progress) {
    return progress ? migration_file_label(progress->current_file) : "Подготовка к переносу...";
}

std::string migration_percentage(const std::optional<migration::Progress>& progress) {
    const double fraction = progress ? finite_or_zero(progress->fraction) : 0.0;
    // Rounds to the nearest whole percent while the bar truncates: 0.996 reads 100% with the bar
    // at 996 of 1000.
    return fmt::format("{:.0f}%", fraction * 100.0);
}

std::string migration_count_line(const std::optional<migration::Progress>& progress) {
    if (!progress) return "Сканирование файлов...";
    constexpr double kMebibyte = 1048576.0;
    return fmt::format("{} из {} файлов • {:.1f} / {:.1f} МБ", progress->copied_files, progress->total_files,
                       double(progress->copied_bytes) / kMebibyte, double(progress->total_bytes) / kMebibyte);
}

BarShares migration_bar_shares(const std::optional<migration::Progress>& progress) {
    const float fraction = progress ? finite_or_zero(progress->fraction) : 0.0f;
    // Clamped before the cast, since converting a float outside the 16-bit range is undefined.
    const float thousandths = std::clamp(std::trunc(fraction * 1000.0f), 0.0f, 1000.0f);
    const auto filled = static_cast<std::uint16_t>(thousandths);
    return {filled, static_cast<std::uint16_t>(1000 - filled)};
}

std::string welcome_initial(std::string_view name) {
    if (name.empty()) return "?";
    const std::size_t first = text::decode_at(name, 0).len;
    const QString upper = QString::fromUtf8(name.data(), qsizetype(first)).toUpper();
    return upper.toStdString();
}

// A height of 720 gives 100; 600 would give 40, so 48 applies.
float auth_card_top(float height) { return std::max((height - 520.0f) / 2.0f, 48.0f); }

}  // namespace qm::app
