// The splash screen and the modal overlays of the start and of the folder move: the connection error, the
// migration progress, the update-installed notice and the welcome overlay.
#include <fmt/format.h>

#include "app/core/launcher.hpp"
#include "app/views/parts.hpp"
#include "app/views/rules.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/version.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

namespace {

// A column adds its own spacing on both sides of a gap: gap(4) in a column spaced by 8 sets its
// neighbours 20 apart.
ui::Element gap(float height) { return ui::vertical_space(height); }

// A folder as text; what the operating system's form cannot say in UTF-8 becomes the replacement character.
std::string folder_text(const std::filesystem::path& folder) { return text::sanitize_utf8(paths::to_utf8(folder)); }

// The card of the update-installed notice and of the welcome overlay, around its own emblem and texts.
struct ConfirmationCard {
    ui::Element emblem;
    // The badge, the line and the fallback own no text: what they point to must live until the
    // overlay is built. Both callers pass literals.
    std::string_view badge;
    std::string_view line;
    ui::Element headline;
    // Sent when the button is pressed, whatever the countdown shows.
    Message on_continue;
    // Seconds left before the automatic move to the launcher. The card only prints the number, and
    // 0 switches its last line to the fallback.
    std::uint8_t countdown;
    std::string_view fallback;
};

ui::Element confirmation_overlay(ConfirmationCard c) {
    auto badge = ui::container(ui::row({ui::text("✓").size(12).color(theme::SUCCESS),
                                        ui::text(c.badge).size(11).color(theme::SUCCESS)})
                                   .spacing(6)
                                   .align_y(ui::Align::Center))
                     .padding({4, 12})
                     .style(theme::confirmation_badge_style);
    auto button = ui::button(ui::row({ui::text("Продолжить").size(15).color(theme::TEXT_ON_ACCENT),
                                      ui::text("→").size(16).color(theme::TEXT_ON_ACCENT)})
                                 .spacing(8)
                                 .align_y(ui::Align::Center))
                      .padding({10, 32})
                      .style(theme::primary_button_style)
                      .on_press(to_ui(std::move(c.on_continue)));
    // A countdown of 5 prints as the digit 5, since fmt treats the eight-bit value as a number and
    // not as a character. At 0 the line changes its text and colour but keeps its size and place
    // in the card.
    ui::Element status =
        c.countdown != 0
            ? ui::text(fmt::format("Автоматический переход в лаунчер через {} сек…", c.countdown)).size(12).color(theme::TEXT_MUTED)
            : ui::text(c.fallback).size(12).color(theme::ACCENT);
    // The emblem and the headline are moved out of the argument here, so neither may be read from
    // it afterwards.
    auto card = ui::container(ui::column({std::move(c.emblem), gap(4), std::move(badge), gap(2),
                                          ui::text(c.line).size(15).color(theme::TEXT_SECONDARY), std::move(c.headline),
                                          gap(10), std::move(button), gap(4), std::move(status)})
                                  .spacing(8)
                                  .align_x(ui::Align::Center))
                    .padding({32, 44})
                    .max_width(460)
                    .style(theme::confirmation_card_style);
    // The frame brings the title bar, so the window can still be dragged and its controls used
    // while the card is up.
    return modal_frame(theme::notice_backdrop_style, std::move(card));
}

}  // namespace

// The splash is a base screen and not an overlay, so it calls title_bar itself and sets no
// backdrop.
ui::Element Launcher::view_splash_screen() const {
    auto pill = ui::container(ui::row({ui::text("Подключение к QuillMarsh…").size(14).color(theme::ACCENT)})
                                  .spacing(8)
                                  .align_y(ui::Align::Center))
                    .padding({8, 24})
                    .style(theme::splash_pill_style);
    auto centre = ui::column({ui::container(ui::image(logos.large).width(64).height(64)).padding(6).style(theme::brand_logo_style),
                              gap(8), ui::text("QuillMarsh").size(34).color(theme::TEXT),
                              ui::text("ПОСТРОЙ СВОЙ МИР").size(12).color(theme::TEXT_SECONDARY), gap(24), std::move(pill)})
                      .spacing(4)
                      .align_x(ui::Align::Center);
    // The container takes the space under the title bar, so the block is centred in that space and
    // not in the whole window.
    return ui::column({title_bar(), ui::container(std::move(centre)).center()}).width(ui::Fill);
}

// Nothing here starts or times an attempt: the number shown is whatever reconnect_countdown holds
// when the view is built, and the button only sends a message asking for an attempt at once.
ui::Element Launcher::view_connection_overlay() const {
    auto icon = ui::container(ui::text("⚡").size(28).color(theme::WARNING))
                    .width(56)
                    .height(56)
                    .align_x(ui::Align::Center)
                    .align_y(ui::Align::Center)
                    .style(theme::connection_emblem_style);
    auto retry = ui::button(ui::row({ui::text("↺").size(15).color(theme::TEXT_ON_ACCENT),
                                     ui::text("Повторить сейчас").size(14).color(theme::TEXT_ON_ACCENT)})
                                .spacing(8)
                                .align_y(ui::Align::Center))
                     .padding({9, 24})
                     .style(theme::primary_button_style)
                     .on_press(to_ui(msg::ReconnectNow{}));
    auto card = ui::container(ui::column({std::move(icon), gap(4),
                                          ui::text("Ошибка соединения с сервером").size(20).color(theme::TEXT),
                                          ui::text("Не удалось установить связь с серверами QuillMarsh.\n"
                                                   "Проверьте подключение к сети или повторите попытку.")
                                              .size(13)
                                              .color(theme::TEXT_SECONDARY)
                                              .align_x(ui::Align::Center),
                                          gap(4),
                                          ui::text(fmt::format("Автоматическая повторная попытка через {} сек…",
                                                               reconnect_countdown))
                                              .size(13)
                                              .color(theme::ACCENT),
                                          gap(8), std::move(retry)})
                                  .spacing(8)
                                  .align_x(ui::Align::Center))
                    .padding({28, 36})
                    .max_width(440)
                    .style(theme::connection_card_style);
    return modal_frame(theme::notice_backdrop_style, std::move(card));
}

// Shows the folder move and offers no button, so nothing in this card can stop or close it. It
// does not go through modal_frame and so brings no title bar of its own.
ui::Element Launcher::view_migration_overlay() const {
    auto header = ui::row({ui::text("📦").size(24),
                           ui::column({ui::text("Перенос файлов QuillMarsh").size(18).color(theme::TEXT),
                                       ui::text("Перемещение игровых клиентов и компонентов...").size(13).color(theme::TEXT_SECONDARY)})
                               .spacing(2)})
                      .spacing(12)
                      .align_y(ui::Align::Center);
    // Both labels are 60 wide, so the two paths start at the same place. The source is read from
    // the configuration, so it names the old folder only until that setting changes.
    auto source = ui::row({ui::text("Откуда:").size(12).color(theme::TEXT_MUTED).width(60),
                           ui::text(folder_text(config.game_directory)).size(12).color(theme::TEXT_SECONDARY)})
                      .spacing(8);
    // The target is optional: without one the row shows a general phrase for a new folder instead
    // of a path.
    auto target = ui::row({ui::text("Куда:").size(12).color(theme::ACCENT).width(60),
                           ui::text(migration_target ? folder_text(*migration_target) : std::string("Новая директория"))
                               .size(12)
                               .color(theme::TEXT)})
                      .spacing(8);
    auto paths = ui::container(ui::column({std::move(source), std::move(target)}).spacing(6))
                     .width(ui::Fill)
                     .padding(12)
                     .style(theme::card_style);

    // The two shares add up to 1000 and become fill portions: a fraction of 0.4256 gives 425 and
    // 575, and the row divides its width in that ratio.
    const BarShares shares = migration_bar_shares(migration_progress);
    std::vector<ui::Element> parts;
    // A share of 0 adds no piece: at 0 the row holds only the empty space, at 1000 only the filled
    // block. As the shares add up to 1000, at least one piece is there.
    if (shares.filled > 0)
        parts.push_back(ui::container(ui::space())
                            .width(ui::Length::fill_portion(shares.filled))
                            .height(ui::Fill)
                            .style(theme::progress_fill_style));
    if (shares.empty > 0) parts.push_back(ui::space(ui::Length::fill_portion(shares.empty), ui::Shrink));
    auto bar = ui::container(ui::row(std::move(parts)).width(ui::Fill).height(ui::Fill))
                   .width(ui::Fill)
                   .height(10)
                   .style(theme::migration_track_style);
    // All three texts read the same optional progress, so before the first event they agree:
    // preparing, 0% and scanning.
    auto progress = ui::column({ui::row({ui::text(migration_status_label(migration_progress)).size(12).color(theme::TEXT_SECONDARY),
                                         ui::horizontal_space(),
                                         ui::text(migration_percentage(migration_progress)).size(13).color(theme::ACCENT)})
                                    .align_y(ui::Align::Center),
                                std::move(bar),
                                ui::text(migration_count_line(migration_progress)).size(11).color(theme::TEXT_MUTED)})
                        .spacing(6);

    // The fixed width of 480 keeps the card from growing and shrinking as file names of different
    // lengths pass through it.
    auto card = ui::container(ui::column({std::move(header), std::move(paths), std::move(progress)})
                                  .width(480)
                                  .spacing(18)
                                  .align_x(ui::Align::Start))
                    .padding(24)
                    .style(theme::card_style);
    // The order matters: a later child lies over an earlier one, so the backdrop comes first and
    // the card second.
    return ui::stack({ui::container(ui::space())
                          .width(ui::Fill)
                          .height(ui::Fill)
                          .style(theme::migration_backdrop_style),
                      ui::container(std::move(card)).center()})
        .width(ui::Fill)
        .height(ui::Fill);
}

ui::Element Launcher::view_updated_overlay() const {
    auto emblem = ui::container(ui::image(logos.large).width(64).height(64))
                      .width(96)
                      .height(96)
                      .align_x(ui::Align::Center)
                      .align_y(ui::Align::Center)
                      .style(theme::logo_ring_style);
    // Designated initialisers must follow the order in which the struct declares its fields, so a
    // field moved there must be moved here and in the welcome overlay too.
    return confirmation_overlay({
        .emblem = std::move(emblem),
        .badge = "ОБНОВЛЕНИЕ УСПЕШНО",
        .line = "Лаунчер успешно обновлен!",
        .headline = ui::text(fmt::format("QuillMarsh Launcher v{}", launcher_version())).size(22).color(theme::TEXT),
        .on_continue = msg::CloseUpdatedNotice{},
        .countdown = updated_overlay_countdown,
        .fallback = "Готово к игре!",
    });
}

ui::Element Launcher::view_welcome_overlay() const {
    // The profile is optional here, and without one a general word for a player stands in. A
    // profile with an empty name keeps it: the headline is then blank, and the emblem without an
    // avatar shows a question mark.
    const std::string_view name = profile ? std::string_view(profile->name) : "Игрок";
    ui::Element content;
    if (avatar) {
        content = ui::image(*avatar).width(ui::Fill).height(ui::Fill).fit(ui::ContentFit::Cover).radius(14);
    } else {
        content = ui::container(ui::column({ui::text(welcome_initial(name)).size(38).color(theme::ACCENT),
                                            ui::text("Загрузка…").size(11).color(theme::TEXT_MUTED)})
                                    .spacing(2)
                                    .align_x(ui::Align::Center))
                      .center();
    }
    // Both kinds of content go into the same box of 96, with 92 left inside the padding of 2, so
    // the card does not move when the avatar arrives.
    auto emblem = ui::container(std::move(content)).width(96).height(96).padding(2).style(theme::logo_ring_style);
    return confirmation_overlay({
        .emblem = std::move(emblem),
        .badge = "АВТОРИЗАЦИЯ УСПЕШНА",
        .line = "Добро пожаловать в QuillMarsh!",
        .headline = ui::text(name).size(26).color(theme::TEXT),
        .on_continue = msg::CloseWelcomeOverlay{},
        .countdown = welcome_overlay_countdown,
        .fallback = "Загрузка профиля игрока…",
    });
}

}  // namespace qm::app
