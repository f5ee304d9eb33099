// The pick list's field and its menu. The menu is an overlay: the interface draws it over everything else
// and lets it see pointer events first while it is open.
#pragma once

#include <optional>

#include "ui/element.hpp"
#include "ui/layout.hpp"
#include "ui/state.hpp"

namespace qm::ui {

class DrawContext;

namespace pick {

float row_height(const PickListNode& list);
// Below the field, or above it when the window has no room below.
Rect menu_bounds(const PickListNode& list, const LayoutNode& field, Size window);
std::optional<std::size_t> row_at(const PickListNode& list, Rect menu, Point point);

void draw_field(DrawContext& context, const PickListNode& list, const PickListState* state, const LayoutNode& node);
void draw_menu(DrawContext& context, const PickListNode& list, const PickListState& state, const LayoutNode& field,
               Rect menu);

}  // namespace pick
}  // namespace qm::ui
