// The pieces the launcher's screens share: the core's message as the GUI layer carries it, the title bar with
// the window controls, the click guard that lies under a modal overlay, and the modal frame that centres an
// overlay's card under its own title bar. Every screen that draws one of these builds it here.
#pragma once

#include "app/messages.hpp"
#include "ui/element.hpp"
#include "ui/style.hpp"

namespace qm::app {

// A message of the core as a widget hands it on.
inline ui::Message ui_message(Message message) { return ui::Message(std::move(message)); }

// The row at the top of a full-window screen: a drag area that fills the width (38 high), then the window
// controls; padding 8 above and below and 14 at the sides, children centred vertically.
ui::Element title_bar();

// A press area over the whole window that turns every press no control above it takes into `msg::Noop`.
ui::Element click_guard();

// A full-window container in the backdrop's style: the title bar, then the card centred both ways in the space
// left under it.
ui::Element modal_frame(const ui::ContainerStyle& backdrop, ui::Element card);

// The ring around a logo or an avatar on the update modal, the update-installed notice and the welcome overlay.
ui::ContainerStyle logo_ring_style();

}  // namespace qm::app
