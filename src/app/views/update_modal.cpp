/*
 * Draws the update modal from the launcher's fields and keeps no state of its own.
 * `update_in_progress` picks between two bodies under a shared heading: the offer with its two
 * buttons, or the progress bar with its status line. The buttons only send messages, so the card
 * changes when the fields do and the view is built again. The text and width rules are separate
 * functions of plain values, which can be checked without building any element.
 * `view_update_modal` puts the card in its frame and wraps the result so that stray presses end
 * there.
 */
#include "app/views/update_modal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/core/launcher.hpp"
#include "app/views/parts.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

ui::Element gap(float height) { return ui::vertical_space(height); }

// The body shown before the update starts. The main button sends `msg::StartUpdate` and the other
// `msg::DismissUpdate`; neither changes anything here.
ui::Element available_block() {
    auto update_now = ui::button(ui::row({ui::text("⚡").size(14).color(theme::TEXT_ON_ACCENT),
                                          ui::text("Обновить сейчас").size(14).color(theme::TEXT_ON_ACCENT)})
                                     .spacing(8)
                                     .align_y(ui::Align::Center))
                          .padding({10, 28})
                          .style(theme::primary_button_style)
                          .on_press(to_ui(msg::StartUpdate{}));
    auto later = ui::button(ui::text("Напомнить позже").size(13).color(theme::TEXT_MUTED))
                     .padding({8, 20})
                     .style(theme::secondary_button_style)
                     .on_press(to_ui(msg::DismissUpdate{}));
    return ui::column({gap(8), ui::row({std::move(update_now), std::move(later)}).spacing(12).align_y(ui::Align::Center),
                       gap(4),
                       ui::text("Рекомендуется обновить лаунчер для стабильной работы").size(12).color(theme::TEXT_MUTED)})
        .spacing(6)
        .align_x(ui::Align::Center);
}

ui::Element progress_block(const Launcher& s) {
    // The fill has a computed width and the empty space after it takes the rest of the track, so
    // the bar grows from the left.
    auto fill = ui::container(ui::space()).width(update_fill_width(s.update_progress)).height(8).style(theme::update_fill_style);
    auto track = ui::container(ui::row({std::move(fill), ui::space(ui::Fill, ui::Shrink)}))
                     .width(kUpdateTrackWidth)
                     .height(8)
                     .style(theme::update_track_style);
    return ui::column({gap(8), std::move(track), gap(4),
                       ui::text(update_status_line(s.update_status)).size(13).color(theme::ACCENT), gap(2),
                       ui::text("Лаунчер автоматически перезапустится после установки").size(12).color(theme::TEXT_MUTED)})
        .spacing(4)
        .align_x(ui::Align::Center);
}

}  // namespace

std::string update_size_line(const std::optional<UpdateInfo>& info) {
    if (!info) return "Обновление готово к установке";
    // The size is in bytes and 1048576 of them make one megabyte here: 52428800 gives "50.0". A
    // size of 0, or one too small to show as more than 0.1, falls through to the ready text.
    const float megabytes = float(info->size) * (1.0f / 1048576.0f);
    if (megabytes > 0.1f) return fmt::format("Размер файла: {:.1f} МБ", megabytes);
    return "Новая версия готова к установке";
}

float update_fill_width(float progress) {
    // The NaN test has to come first, because `std::clamp` compares with `<` and would hand a NaN
    // back unchanged, which would then reach the layout as a width.
    const float share = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    // A progress of 0.5 gives 180 and 1 gives the full 360, while 0.01 would give 3.6 and is
    // raised to 6. The bar therefore begins to move only after about 1.7 %.
    return std::max(kUpdateLeastFill, kUpdateTrackWidth * share);
}

// The result may refer to the caller's own characters, so it must not outlive the string passed
// in.
std::string_view update_status_line(std::string_view status) {
    return status.empty() ? std::string_view("Загрузка обновления…") : status;
}

ui::Element update_modal_card(const Launcher& s) {
    // Read once and used for the badge, the title and the body, so these parts cannot disagree
    // about the state. The subtitle does not depend on it and shows the size line in both states.
    const bool running = s.update_in_progress;
    auto ring = ui::container(ui::image(s.logos.large).width(64).height(64))
                    .width(96)
                    .height(96)
                    .align_x(ui::Align::Center)
                    .align_y(ui::Align::Center)
                    .style(theme::logo_ring_style);
    auto badge = ui::container(ui::row({ui::text(running ? "🔄" : "⚡").size(12).color(theme::ACCENT),
                                        ui::text(running ? "ОБНОВЛЕНИЕ ЛАУНЧЕРА" : "ДОСТУПНО ОБНОВЛЕНИЕ")
                                            .size(11)
                                            .color(theme::ACCENT)})
                                   .spacing(6)
                                   .align_y(ui::Align::Center))
                     .padding({4, 12})
                     .style(theme::update_badge_style);
    auto title = ui::text(running ? "Загрузка обновления QuillMarsh" : "Доступна новая версия лаунчера")
                     .size(20)
                     .color(theme::TEXT);
    auto subtitle = ui::text(update_size_line(s.update_info)).size(13).color(theme::TEXT_SECONDARY);
    return ui::container(ui::column({std::move(ring), gap(4), std::move(badge), gap(2), std::move(title),
                                     std::move(subtitle), running ? progress_block(s) : available_block()})
                             .spacing(6)
                             .align_x(ui::Align::Center))
        .padding({32, 44})
        .max_width(480)
        .style(theme::update_card_style);
}

ui::Element swallow_presses(ui::Element framed) {
    return ui::mouse_area(std::move(framed)).on_press(to_ui(msg::Noop{}));
}

ui::Element Launcher::view_update_modal() const {
    // The press area goes outside the frame, so it covers the backdrop as well as the card; around
    // the card alone, presses on the backdrop would not be turned into `msg::Noop`.
    return swallow_presses(modal_frame(theme::backdrop_style, update_modal_card(*this)));
}

}  // namespace qm::app
