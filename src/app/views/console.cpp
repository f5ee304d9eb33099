// The debug console: a full-window overlay around the read-only log view, with the state of the launch or the
// game and the buttons that copy, clear, follow and leave the log.
#include "app/views/console.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/core/launcher.hpp"
#include "app/views/log_overlay.hpp"
#include "app/views/parts.hpp"
#include "app/views/rules.hpp"
#include "icons/icons.hpp"
#include "log_viewer/log_viewer.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace console {

// Turns launch progress into bar portions and a percentage, and builds the debug console around
// them. The view picks one of three status blocks (launch, running game, idle), sets it in a row
// with the log's buttons, and places the log and a hint below. It only reads the launcher's state:
// presses, text actions and scrolling go out as messages, and the next rebuild shows their effect.
// The shared log_overlay helpers supply the labels, the buttons, the log's height limit and the
// surrounding backdrop.
std::pair<std::uint16_t, std::uint16_t> progress_portions(float progress) {
    // The finite check has to come first, because std::clamp hands NaN back unchanged and the
    // later cast to an integer would be undefined. Infinity also gives an empty bar here, not a
    // full one.
    const float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    // With p in 0..1 the result is 0..1000. The upper bound of 65535 keeps the cast within the
    // 16-bit type for larger shares too.
    auto portion = [](float share) {
        return static_cast<std::uint16_t>(std::clamp(std::floor(share * 1000.0f), 0.0f, 65535.0f));
    };
    // Both shares are rounded down, so they need not add up to 1000: 0.25 gives 250 and 750, while
    // one third gives 333 and 666. Only their ratio matters to the layout.
    return {portion(p), portion(1.0f - p)};
}

// The format rounds to the nearest whole number, so 0.456 reads "46%", while the bar's portion is
// cut down to 456 of 1000.
std::string progress_label(float progress) { return fmt::format("{:.0f}%", progress * 100.0f); }

}  // namespace console

using namespace log_overlay;

ui::Element Launcher::view_debug_console() const {
    auto header = ui::row({
                              icons::view(icons::Icon::Gear, 16, theme::ACCENT),
                              ui::text("Журнал отладки клиента (Debug Console)").size(15).color(theme::TEXT).weight(ui::Weight::Bold),
                              ui::horizontal_space(),
                              action_button(labelled({ui::text("📋").size(12), label("Скопировать всё", 12, theme::TEXT_ON_ACCENT)}),
                                            theme::primary_button_style, {6, 14}, msg::CopyDebugLog{}),
                              action_button(labelled({ui::text("📁").size(12), label("Папка с логами", 12, theme::TEXT)}),
                                            theme::secondary_button_style, {6, 14}, msg::OpenLogsDirectory{}),
                              action_button(labelled({ui::text("✕").size(13), ui::text("Закрыть").size(12)}),
                                            theme::danger_button_style, {6, 14}, msg::CloseDebugConsole{}),
                          })
                      .spacing(8)
                      .align_y(ui::Align::Center);

    // Starts as a default element; each branch below assigns it once before it is moved into the
    // status row.
    ui::Element status;
    // The launch is tested before the running game, so if both hold, the progress is shown and the
    // button that stops the process is not. A cancelled launch keeps its bar until it has ended.
    if (launching || cancelled_launch_ending()) {
        const auto [fill, rest] = console::progress_portions(launch_progress);
        // The filled and the empty container share the row by their portions, so the bar follows
        // the console's width without a pixel calculation. At progress 0.25 the fill takes a
        // quarter of the track.
        auto bar = ui::container(ui::row({ui::container(ui::space())
                                              .width(ui::Length::fill_portion(fill))
                                              .height(6)
                                              .style(theme::progress_fill_style),
                                          ui::container(ui::space()).width(ui::Length::fill_portion(rest)).height(6)})
                                     .width(ui::Fill))
                       .width(ui::Fill)
                       .height(6)
                       .clip()
                       .style(theme::console_track_style);
        // The label gets the raw progress and not the clamped portions: at 1.2 the bar is simply
        // full, but the text says 120%.
        status = ui::column({std::move(bar),
                             ui::row({label(fmt::format("Статус: {}", launch_status_line(*this)), 12, theme::ACCENT),
                                      ui::horizontal_space(),
                                      label(console::progress_label(launch_progress), 12, theme::ACCENT)})
                                 .align_y(ui::Align::Center)
                                 .width(ui::Fill)})
                     .spacing(4)
                     .width(ui::Fill);
    } else if (running_game) {
        // The pid is read only in this branch, where running_game is known to hold a value.
        status = ui::row({label("●", 10, theme::SUCCESS),
                          label(fmt::format("Игровой процесс запущен (PID: {})", running_game->pid), 12, theme::SUCCESS),
                          action_button(label("Завершить процесс", 11, theme::DANGER), theme::danger_button_style, {3, 10},
                                        msg::StopGame{})})
                     .spacing(6)
                     .align_y(ui::Align::Center);
    } else {
        status = ui::row({label("Клиент не запущен. Журнал сохраняется в реальном времени.", 12, theme::TEXT_MUTED)});
    }

    // The caption and colour show the present state, and a press asks for the opposite one. The
    // fixed width keeps the neighbouring buttons still when the caption changes length.
    auto follow = ui::button(ui::text(debug_auto_scroll ? "⬇ Автоскролл: ВКЛ" : "⬇ Автоскролл: ВЫКЛ")
                                 .size(12)
                                 .color(debug_auto_scroll ? theme::ACCENT : theme::TEXT_MUTED)
                                 .width(ui::Fill)
                                 .align_x(ui::Align::Center))
                      .width(166)
                      .padding({5, 10})
                      .style(theme::secondary_button_style)
                      .on_press(to_ui(msg::ToggleDebugLogAutoScroll{}));
    // The status takes all the spare width, so the three buttons stay at the right end whichever
    // status block is shown.
    auto status_row = ui::row({ui::container(std::move(status)).width(ui::Fill), std::move(follow),
                               action_button(label("⤓ Вниз", 12, theme::TEXT), theme::secondary_button_style, {5, 10},
                                             msg::ScrollDebugLogToBottom{}),
                               action_button(label("Очистить", 12, theme::TEXT_MUTED), theme::secondary_button_style,
                                             {5, 10}, msg::ClearDebugLog{})})
                          .spacing(8)
                          .align_y(ui::Align::Center)
                          .width(ui::Fill);

    // The viewer cannot change the const launcher, so its text actions and scroll positions are
    // wrapped into messages. The close message is the one the header's button sends. ScrollSync
    // hands over the log's trim, revision and recreated values along with the follow flag; the
    // crash report passes none of these.
    auto log = log_viewer::view(
        debug_log.content, debug_log.spans, log_viewer::kDebugLogScroll,
        [](ui::TextAction a) { return to_ui(msg::DebugLogAction{std::move(a)}); },
        [](const ui::Viewport& v) { return to_ui(msg::DebugLogScrolled{v}); }, to_ui(msg::CloseDebugConsole{}),
        log_viewer::ScrollSync{debug_log.last_trim, debug_log.revision, debug_auto_scroll, debug_log.recreated});
    // Size 11 is what kHintHeight is computed from. Change the two together, or log_above reserves
    // the wrong height.
    ui::Element hint = label(
        "Ctrl+C — копировать выделенное · Ctrl+A — выделить всё · Esc — закрыть. Новые строки поступают всегда; «Вниз» — "
        "перейти к ним.",
        11, theme::TEXT_MUTED);

    // The last argument must include the gap above the hint as well as the hint: 14.3 + 10 = 24.3.
    // In a space 700 high the log may then grow to 675.7.
    auto card = ui::container(ui::column({std::move(header), std::move(status_row),
                                          log_above(std::move(log), 10, {std::move(hint)}, kHintHeight + 10)})
                                  .spacing(10)
                                  .width(ui::Fill)
                                  .height(ui::Fill))
                    .width(ui::Fill)
                    .height(ui::Fill)
                    .max_width(1440)
                    .max_height(900)
                    .padding(16)
                    .style(theme::console_card_style);
    return overlay(std::move(card));
}

}  // namespace qm::app
