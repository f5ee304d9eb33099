// The overlays of a running job: the launch overlay over the whole window, and the light busy preloader (an
// accent line along the top and a card at the bottom right) that takes no presses.
#include "app/core/launcher.hpp"
#include "app/views/parts.hpp"
#include "app/views/rules.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/element.hpp"

namespace qm::app {

// Builds two overlays out of the launcher's current state; both methods are const and change
// nothing themselves. The launch overlay stacks a badge, title, status line, progress bar and
// cancel button in a centred card under the title bar. Its presses leave as messages: CancelLaunch
// from the button, and Noop from anywhere else that takes no press. The preloader has neither a
// button nor a mouse area, so it sends no message at all.
ui::Element Launcher::view_launch_overlay() const {
    auto badge = ui::container(ui::text("🚀").size(30).color(theme::ACCENT))
                     .padding({12, 16})
                     .style(theme::launch_badge_style);
    // The outer track stays 360 by 6, and only the inner container changes: launch_fill_width
    // turns launch_progress into its width on each rebuild.
    auto bar = ui::container(ui::container(ui::space())
                                 .width(launch_fill_width(launch_progress))
                                 .height(ui::Fill)
                                 .style(theme::progress_fill_style))
                   .width(360)
                   .height(6)
                   .style(theme::launch_track_style);
    // Once cancelled, the launch has nothing left to cancel: the button stays, disabled, until the launch ends.
    std::optional<ui::Message> press;
    // Left empty, the optional gives on_press_maybe no message, so a second press cannot send
    // CancelLaunch again.
    if (!cancelled_launch_ending()) press = to_ui(msg::CancelLaunch{});
    auto cancel = ui::button(ui::text("Отменить").size(13).color(theme::TEXT_MUTED))
                      .padding({6, 16})
                      .style(theme::secondary_button_style)
                      .on_press_maybe(std::move(press));
    auto card = ui::container(ui::column({std::move(badge), ui::vertical_space(4),
                                          ui::text(launch_title(*this)).size(18).color(theme::TEXT),
                                          ui::text(launch_status_line(*this)).size(13).color(theme::TEXT_SECONDARY),
                                          ui::vertical_space(8), std::move(bar), ui::vertical_space(10),
                                          std::move(cancel)})
                                  .spacing(8)
                                  .align_x(ui::Align::Center))
                    .padding({28, 36})
                    .max_width(440)
                    .style(theme::launch_card_style);
    // The backdrop fills the whole window, so the title bar is drawn again inside it, and the card
    // is centred in the space that remains below.
    auto backdrop = ui::container(ui::column({title_bar(), ui::container(std::move(card)).center()}).width(ui::Fill))
                        .width(ui::Fill)
                        .height(ui::Fill)
                        .style(theme::backdrop_style);
    // Noop changes nothing; it is there so that a press beside the card ends here instead of
    // reaching the page underneath.
    return ui::mouse_area(std::move(backdrop)).on_press(to_ui(msg::Noop{}));
}

// The line takes 3 pixels at the top, and the container under it fills the rest, which lets End
// alignment on both axes push the card into the corner.
ui::Element Launcher::view_busy_preloader() const {
    auto line = ui::container(ui::space())
                    .width(ui::Fill)
                    .height(3)
                    .style(theme::preloader_line_style);
    auto logo = ui::container(ui::image(logos.small).width(18).height(18)).padding(2).style(theme::brand_logo_style);
    auto card = ui::container(ui::row({std::move(logo),
                                       ui::column({ui::text("QuillMarsh").size(12).color(theme::ACCENT),
                                                   ui::text(busy_status(*this)).size(14).color(theme::TEXT)})
                                           .spacing(2)})
                                  .spacing(12)
                                  .align_y(ui::Align::Center))
                    .padding({10, 18})
                    .style(theme::preloader_card_style);
    // The padding holds the card 24 pixels off the right and bottom edges; the zeros leave the
    // other two sides alone.
    return ui::column({std::move(line), ui::container(std::move(card))
                                            .width(ui::Fill)
                                            .height(ui::Fill)
                                            .padding({0, 24, 24, 0})
                                            .align_x(ui::Align::End)
                                            .align_y(ui::Align::End)})
        .width(ui::Fill)
        .height(ui::Fill);
}

}  // namespace qm::app
