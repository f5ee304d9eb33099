// The pieces the launcher's screens share: the title bar with the window controls, the click guard that lies
// under a modal overlay, and the modal frame that centres an overlay's card under its own title bar. Every
// screen that draws one of these builds it here.
#pragma once

#include "ui/element.hpp"
#include "ui/style.hpp"

namespace qm::app {

// The row at the top of a full-window screen: a drag area that fills the width (38 high), then the window
// controls; padding 8 above and below and 14 at the sides, children centred vertically.
ui::Element title_bar();

// A press area over the whole window that turns every press no control above it takes into `msg::Noop`.
ui::Element click_guard();

// A full-window container in the backdrop's style: the title bar, then the card centred both ways in the space
// left under it.
ui::Element modal_frame(ui::ContainerStyleFn backdrop, ui::Element card);

}  // namespace qm::app
