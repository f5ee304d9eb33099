// Every built-in kind of element with its behaviour (ui/widgets/behavior.hpp): what the generic walks of
// layout, drawing and event routing include.
#pragma once

#include "ui/widgets/behavior.hpp"
#include "ui/widgets/button.hpp"
#include "ui/widgets/checkbox.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/custom.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/image.hpp"
#include "ui/widgets/lazy.hpp"
#include "ui/widgets/mouse_area.hpp"
#include "ui/widgets/pick_list.hpp"
#include "ui/widgets/responsive.hpp"
#include "ui/widgets/scrollable.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/stack.hpp"
#include "ui/widgets/svg.hpp"
#include "ui/widgets/text.hpp"
#include "ui/widgets/text_input.hpp"
#include "ui/widgets/text_view.hpp"
#include "ui/widgets/toggler.hpp"
#include "ui/widgets/tooltip.hpp"
