#include "app/views/parts.hpp"

#include "app/core/launcher.hpp"
#include "theme/palette.hpp"
#include "ui/widgets/modal_guard.hpp"

namespace qm::app {

ui::Element title_bar() {
    return ui::row({
                       ui::mouse_area(ui::space(ui::Fill, 38)).on_press(to_ui(msg::DragWindow{})),
                       Launcher::view_window_controls(),
                   })
        .padding({8, 14})
        .align_y(ui::Align::Center);
}

ui::Element click_guard() {
    return ui::modal_guard(to_ui(msg::Noop{}));
}

ui::Element modal_frame(const ui::ContainerStyle& backdrop, ui::Element card) {
    return ui::container(ui::column({title_bar(), ui::container(std::move(card)).center()}).width(ui::Fill))
        .width(ui::Fill)
        .height(ui::Fill)
        .style(backdrop);
}

ui::ContainerStyle modal_backdrop_style() { return fill_style(ui::Color::rgba(0.008f, 0.035f, 0.055f, 0.9f)); }

ui::ContainerStyle logo_ring_style() {
    return {.background = theme::BG_CARD_HOVER,
            .border = {theme::ACCENT, 2, 16},
            .shadow = {theme::ACCENT.with_alpha(0.4f), {0, 0}, 20}};
}

ui::ContainerStyle fill_style(ui::Color color) { return {.background = color}; }

}  // namespace qm::app
