// The debug console and the crash report: full-window overlays around the read-only log view, with the state
// of the launch or the game, the buttons that copy, clear, follow and leave the log, and the report's header.
#include "app/view_console.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/effect_runner.hpp"
#include "app/launcher.hpp"
#include "app/view_parts.hpp"
#include "app/view_rules.hpp"
#include "icons/icons.hpp"
#include "log_viewer/log_viewer.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"

namespace qm::app {

namespace console {

// Splits the bar into two weights, the filled part first, in whole thousandths. 0.4375 gives 437
// and 562: both are floored, so the sum can be 999, which leaves no gap because the two parts
// share the whole row. The finite test is needed because `std::clamp` hands a NaN back, and
// converting that to an integer is undefined; NaN and the infinities count as 0 and give 0 and
// 1000.
std::pair<std::uint16_t, std::uint16_t> progress_portions(float progress) {
    const float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    auto portion = [](float share) {
        return static_cast<std::uint16_t>(std::clamp(std::floor(share * 1000.0f), 0.0f, 65535.0f));
    };
    return {portion(p), portion(1.0f - p)};
}

// Rounds to a whole percent where the portions are floored: 0.4375 reads 44% beside a bar at 437
// thousandths.
std::string progress_label(float progress) { return fmt::format("{:.0f}%", progress * 100.0f); }

}  // namespace console

namespace {

constexpr ui::Color kCrashRed = ui::Color::rgb(0.937f, 0.267f, 0.267f);
// Comes to 14.3. `log_above` receives this as room to keep free, so it must change together with
// the text size of the hints.
constexpr float kHintHeight = 11 * 1.3f;           // one line of the hint at size 11
// Comes to 29.6. A taller button in the crash report needs a larger value here, or the rows under
// a long log run short of space.
constexpr float kCrashButtonRowHeight = 12 * 1.3f + 14;  // a size-12 label with padding 7 above and below

ui::Element label(std::string_view text, float size, ui::Color color) { return ui::text(text).size(size).color(color); }

// A button of one or two texts (the glyph first), spacing 6.
ui::Element labelled(std::vector<ui::Element> parts) { return ui::row(std::move(parts)).spacing(6).align_y(ui::Align::Center); }

ui::Element action_button(ui::Element content, ui::ButtonStyleFn style, ui::Padding padding, Message press) {
    return ui::button(std::move(content)).padding(padding).style(std::move(style)).on_press(to_ui(std::move(press)));
}

// The overlay around a card: the press guard, the backdrop, the title bar and the card in the space below.
ui::Element overlay(ui::Element card) {
    // The container under the title bar leaves 16 above and below the card and 32 at its sides. In
    // a window 1280 wide the card can have 1216, so the crash report's limit of 1200 takes effect
    // and the console's 1440 does not.
    auto body = ui::column({title_bar(), ui::container(std::move(card)).width(ui::Fill).height(ui::Fill).padding({16, 32})})
                    .width(ui::Fill)
                    .height(ui::Fill);
    auto backdrop = ui::container(std::move(body))
                        .width(ui::Fill)
                        .height(ui::Fill)
                        .style(fill_style(ui::Color::rgba(0.008f, 0.035f, 0.055f, 0.92f)));
    // A press that no control inside takes ends here as `msg::Noop`, so a click on the backdrop
    // does not act on the screen underneath.
    return ui::mouse_area(std::move(backdrop)).on_press(to_ui(msg::Noop{}));
}

// The log takes its text's height, but never more than leaves `below` for the rows under it: a column gives
// its shrinking children the space left in order, so a long log would leave them nothing.
ui::Element log_above(ui::Element log, float spacing, std::vector<ui::Element> rows, float below) {
    // The height is known only during layout, so the children are built in a callback that can run
    // again for another size. It therefore owns the log and the rows and copies them into each new
    // column; moving them out would leave nothing for the next run. With 500 available and 24.3
    // kept free, the log gets at most 475.7; with less space than `below`, the limit stops at 0
    // instead of going negative.
    return ui::responsive([log = std::move(log), spacing, rows = std::move(rows), below](ui::Size size) {
        std::vector<ui::Element> children{
            ui::container(log).width(ui::Fill).max_height(std::max(0.0f, size.height - below))};
        for (const auto& r : rows) children.push_back(r);
        return ui::Element(ui::column(std::move(children)).spacing(spacing).width(ui::Fill));
    });
}

}  // namespace

// Builds the console from the launcher's state and changes none of it: the buttons and the log's
// callbacks only send messages, and their effect shows when the view is next built.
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

    // The order of the tests decides: a launch, or a cancelled one still ending, comes before a
    // running game, so the progress stays visible even if `running_game` is already set. Each
    // branch assigns `status`, so the empty element is not what gets drawn.
    ui::Element status;
    if (launching || cancelled_launch_ending()) {
        // At a progress of 0.25 the weights are 250 and 750, and the accent covers a quarter of
        // the track. The second container draws nothing but has to be there: without it the filled
        // part would have no one to share the row with.
        const auto [fill, rest] = console::progress_portions(launch_progress);
        auto bar = ui::container(ui::row({ui::container(ui::space())
                                              .width(ui::Length::fill_portion(fill))
                                              .height(6)
                                              .style(ui::ContainerStyle{.background = theme::ACCENT,
                                                                        .border = {ui::Color::transparent(), 0, 4}}),
                                          ui::container(ui::space()).width(ui::Length::fill_portion(rest)).height(6)})
                                     .width(ui::Fill))
                       .width(ui::Fill)
                       .height(6)
                       .clip()
                       .style(ui::ContainerStyle{.background = ui::Color::rgba(0, 0, 0, 0.5f),
                                                 .border = {theme::BORDER, 1, 4}});
        status = ui::column({std::move(bar),
                             ui::row({label(fmt::format("Статус: {}", launch_status_line(*this)), 12, theme::ACCENT),
                                      ui::horizontal_space(),
                                      label(console::progress_label(launch_progress), 12, theme::ACCENT)})
                                 .align_y(ui::Align::Center)
                                 .width(ui::Fill)})
                     .spacing(4)
                     .width(ui::Fill);
    } else if (running_game) {
        status = ui::row({label("●", 10, theme::SUCCESS),
                          label(fmt::format("Игровой процесс запущен (PID: {})", running_game->pid), 12, theme::SUCCESS),
                          action_button(label("Завершить процесс", 11, theme::DANGER), theme::danger_button_style, {3, 10},
                                        msg::StopGame{})})
                     .spacing(6)
                     .align_y(ui::Align::Center);
    } else {
        status = ui::row({label("Клиент не запущен. Журнал сохраняется в реальном времени.", 12, theme::TEXT_MUTED)});
    }

    // The fixed width keeps the neighbouring buttons in place when the label switches between ВКЛ
    // and ВЫКЛ. Label and colour show the present state, and the same `debug_auto_scroll` reaches
    // the log view through `ScrollSync` below.
    auto follow = ui::button(ui::text(debug_auto_scroll ? "⬇ Автоскролл: ВКЛ" : "⬇ Автоскролл: ВЫКЛ")
                                 .size(12)
                                 .color(debug_auto_scroll ? theme::ACCENT : theme::TEXT_MUTED)
                                 .width(ui::Fill)
                                 .align_x(ui::Align::Center))
                      .width(166)
                      .padding({5, 10})
                      .style(theme::secondary_button_style)
                      .on_press(to_ui(msg::ToggleDebugLogAutoScroll{}));
    auto status_row = ui::row({ui::container(std::move(status)).width(ui::Fill), std::move(follow),
                               action_button(label("⤓ Вниз", 12, theme::TEXT), theme::secondary_button_style, {5, 10},
                                             msg::ScrollDebugLogToBottom{}),
                               action_button(label("Очистить", 12, theme::TEXT_MUTED), theme::secondary_button_style,
                                             {5, 10}, msg::ClearDebugLog{})})
                          .spacing(8)
                          .align_y(ui::Align::Center)
                          .width(ui::Fill);

    // Scrolling travels both ways: the callback reports the viewport as `DebugLogScrolled`, and
    // `ScrollSync` hands the view the launcher's record of trims, revision, following and
    // recreation. The closing message is the same one the header's button sends.
    auto log = log_viewer::view(
        debug_log_content, debug_log_spans, log_viewer::kDebugLogScroll,
        [](ui::TextAction a) { return to_ui(msg::DebugLogAction{std::move(a)}); },
        [](const ui::Viewport& v) { return to_ui(msg::DebugLogScrolled{v}); }, to_ui(msg::CloseDebugConsole{}),
        log_viewer::ScrollSync{debug_log_last_trim, debug_log_revision, debug_auto_scroll, debug_log_recreated});
    ui::Element hint = label(
        "Ctrl+C — копировать выделенное · Ctrl+A — выделить всё · Esc — закрыть. Новые строки поступают всегда; «Вниз» — "
        "перейти к ним.",
        11, theme::TEXT_MUTED);

    // The reserve is 24.3: 14.3 for the hint and 10 for the gap above it. The header, the status
    // row and their gaps are not counted, because the outer column takes them before `log_above`
    // learns its height.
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
                    .style(ui::ContainerStyle{.background = theme::BG_CARD,
                                              .border = {theme::ACCENT.with_alpha(0.4f), 1, 12},
                                              .shadow = {ui::Color::rgba(0, 0, 0, 0.75f), {0, 8}, 24}});
    return overlay(std::move(card));
}

ui::Element Launcher::view_crash_overlay() const {
    // Without a report the overlay still draws, with a general name and the exit code -1. `server`
    // only views the report's text, which is enough because `fmt::format` copies it into the title
    // here.
    const std::string_view server = crash_report ? std::string_view(crash_report->server_name) : "Minecraft";
    const std::int32_t exit_code = crash_report ? crash_report->exit_code : -1;

    auto badge = ui::container(label("⚠", 22, theme::DANGER))
                     .padding({8, 12})
                     .style(ui::ContainerStyle{.background = kCrashRed.with_alpha(0.15f),
                                               .border = {kCrashRed.with_alpha(0.5f), 1, 12}});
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

    // Unlike the console's log, this one gets an empty scroll handler and no `ScrollSync`, so the
    // follow switch has no part in it; the button below asks for the jump to the end.
    auto log = log_viewer::view(
        crash_log, crash_log_spans, log_viewer::kCrashLogScroll,
        [](ui::TextAction a) { return to_ui(msg::CrashLogAction{std::move(a)}); }, {}, to_ui(msg::CloseCrashReport{}),
        std::nullopt);
    // The size-12 labels and the vertical padding of 7 are what `kCrashButtonRowHeight` counts on;
    // the side padding is free to differ, as it does on the first button.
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

    // The reserve is 29.6 + 14.3 + 24 = 67.9: the button row, the hint and the two gaps that
    // `log_above` puts above them. The spacing passed to it and the 12 in this sum have to change
    // together.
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
                    .style(ui::ContainerStyle{.background = theme::BG_CARD,
                                              .border = {kCrashRed.with_alpha(0.4f), 1, 14},
                                              .shadow = {ui::Color::rgba(0, 0, 0, 0.8f), {0, 8}, 24}});
    return overlay(std::move(card));
}

}  // namespace qm::app
