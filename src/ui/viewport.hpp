// The scroll position a scrollable reports with every scroll: a value the application keeps and reasons about
// without the widgets.
#pragma once

#include "ui/types.hpp"

namespace qm::ui {

// What a scrollable shows of its content: its bounds (window coordinates), the content's size, and how far the
// content is scrolled, in pixels and as a share of the distance it can scroll (0..1); for a scrollable anchored
// at the end, counted from the end.
struct Viewport {
    Rect bounds;
    Size content;
    Vector offset;
    Vector relative;
};

}  // namespace qm::ui
