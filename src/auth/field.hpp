// One field row of the sign-in card: the icon and the input side by side, an optional element after them
// (the password's eye button), all inside one 50-pixel frame that fills the card's width.
#pragma once

#include "ui/element.hpp"

namespace qm::auth {

ui::Element field(ui::Element input, ui::Element icon, ui::Element trailing = {});

}  // namespace qm::auth
