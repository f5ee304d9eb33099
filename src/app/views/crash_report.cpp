// The crash report: a full-window overlay with the game's exit code, the last lines of its log in the
// read-only log view, and the buttons that copy the report, open the debug log or the logs folder and follow
// the log.
#include <fmt/format.h>

#include "app/core/launcher.hpp"
#include "app/views/log_overlay.hpp"
#include "log_viewer/log_viewer.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

// Builds the crash overlay: a header with the server and exit code, the log, a row of buttons and
// a hint. The values come from crash_report, crash_log and crash_log_spans, which the view only
// reads; every button, the text actions and closing are sent as messages. The row height here,
// 15.6 + 14 = 29.6, is used to work out how much space the log must leave for what stands under
// it.
constexpr float kCrashButtonRowHeight = 12 * 1.3f + 14;  // a size-12 label with padding 7 above and below

}  // namespace

using namespace log_overlay;

ui::Element Launcher::view_crash_overlay() const {
    // Without a report the view still draws, with "Minecraft" as the name and -1 as the code. With
    // one, the name is only a view into the report's own string, used up by the format call below.
    const std::string_view server = crash_report ? std::string_view(crash_report->server_name) : "Minecraft";
    const std::int32_t exit_code = crash_report ? crash_report->exit_code : -1;

    auto badge = ui::container(label("⚠", 22, theme::DANGER))
                     .padding({8, 12})
                     .style(theme::crash_badge_style);
    auto titles = ui::column({ui::text(fmt::format("Сбой при запуске или работе {}", server))
                                  .size(16)
                                  .color(theme::TEXT)
                                  .weight(ui::Weight::Bold),
                              label(fmt::format("Код завершения: {}. Последние строки журнала процесса.", exit_code), 12,
                                    theme::TEXT_SECONDARY)})
                      .spacing(5);
    auto header = ui::row({std::move(badge), std::move(titles), ui::horizontal_space(),
                           action_button(ui::text("✕ Закрыть отчёт").size(12), theme::danger_button_style, {7, 14},
                                         msg::CloseCrashReport{})})
                      .spacing(12)
                      .align_y(ui::Align::Center)
                      .width(ui::Fill);

    // Unlike the debug console, this log passes an empty scroll handler and no ScrollSync, so
    // scroll positions are not reported and there is no follow flag. Text actions still go out as
    // CrashLogAction.
    auto log = log_viewer::view(
        crash_log, crash_log_spans, log_viewer::kCrashLogScroll,
        [](ui::TextAction a) { return to_ui(msg::CrashLogAction{std::move(a)}); }, {}, to_ui(msg::CloseCrashReport{}),
        std::nullopt);
    // Labels of size 12 and a vertical padding of 7 are the numbers behind kCrashButtonRowHeight.
    // A taller button here needs that constant raised too, or the log takes space that the rows
    // below need.
    auto buttons = ui::row({action_button(label("Скопировать отчёт", 12, theme::TEXT_ON_ACCENT), theme::primary_button_style,
                                          {7, 18}, msg::CopyCrashReport{}),
                            action_button(label("Журнал отладки", 12, theme::TEXT), theme::secondary_button_style, {7, 14},
                                          msg::OpenDebugConsole{}),
                            action_button(label("Папка с логами", 12, theme::TEXT), theme::secondary_button_style, {7, 14},
                                          msg::OpenLogsDirectory{}),
                            ui::horizontal_space(),
                            action_button(label("⤓ Вниз", 12, theme::TEXT), theme::secondary_button_style, {7, 14},
                                          msg::ScrollCrashLogToBottom{})})
                       .spacing(8)
                       .align_y(ui::Align::Center)
                       .width(ui::Fill);
    ui::Element hint = label("Ctrl+C — копировать выделенное · Ctrl+A — выделить всё · Esc — закрыть", 11, theme::TEXT_MUTED);

    // Three children in the log's column mean two gaps of 12, so the reserve is 29.6 + 14.3 + 24 =
    // 67.9. In a space 600 high the log stops at 532.1, and the buttons and hint keep their place.
    auto card = ui::container(ui::column({std::move(header),
                                          log_above(std::move(log), 12, {std::move(buttons), std::move(hint)},
                                                    kCrashButtonRowHeight + kHintHeight + 2 * 12)})
                                  .spacing(12)
                                  .width(ui::Fill)
                                  .height(ui::Fill))
                    .width(ui::Fill)
                    .height(ui::Fill)
                    .max_width(1200)
                    .max_height(800)
                    .padding(16)
                    .style(theme::crash_card_style);
    // The card fills the space up to 1200 by 800; overlay adds the title bar, the backdrop and the
    // guard that absorbs stray presses.
    return overlay(std::move(card));
}

}  // namespace qm::app
