/*
 * Wraps window messages in shared elements; modal_frame reuses title_bar, so a window covered by
 * an overlay can still be moved.
 */
#include "app/views/parts.hpp"

#include "app/core/launcher.hpp"
#include "ui/element.hpp"
#include "ui/widgets/modal_guard.hpp"

namespace qm::app {

ui::Element title_bar() {
    // The drag area lies beside the controls and not under them, so a press on a control starts no
    // drag.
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

ui::Element modal_frame(ui::ContainerStyleFn backdrop, ui::Element card) {
    return ui::container(ui::column({title_bar(), ui::container(std::move(card)).center()}).width(ui::Fill))
        .width(ui::Fill)
        .height(ui::Fill)
        .style(std::move(backdrop));
}

}  // namespace qm::app
