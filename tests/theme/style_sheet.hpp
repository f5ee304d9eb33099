// The style sheet: every palette colour as a swatch and every style function in every state it tells apart,
// drawn from the records themselves over BG_WINDOW, so no events are needed. The golden image of it is made by
// `qm_theme_sheet_render OUT.png`, never by a test run.
#pragma once

#include <optional>
#include <string>

#include "ui/element.hpp"
#include "ui/layout.hpp"

namespace qm::theme::testing {

inline constexpr ui::Size SHEET_SIZE{1280, 1100};

ui::Element style_sheet();

// Where the element of that id lies in a laid-out tree (ids: "swatch-TEXT", "container-card", "button-primary-hovered",
// ...; the names are the style functions' without "_style").
std::optional<ui::Rect> bounds_of(const ui::LayoutNode& root, const std::string& id);

}  // namespace qm::theme::testing
