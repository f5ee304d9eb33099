// A signed-in window for the shell's tests and golden states, and the finders they read the laid-out shell with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screens.hpp"

namespace qm::screens {

inline constexpr std::string_view kPlayer = "Steve";

// Signs the player in on the screen's state, opens the tab and lays the window out again.
void signed_in(Screen& s, app::Tab tab, std::string_view player = kPlayer);

api::NewsArticleItem article(std::string slug, std::string title, std::optional<std::string> published_at = "2024-03-05T10:00:00Z");

// The first text element reading exactly this, at this size when one is given.
const ui::LayoutNode* node_with_text(const Screen& s, std::string_view content, std::optional<float> size = std::nullopt);
ui::Point centre_of_text(const Screen& s, std::string_view content);
// The first picture drawn from this document.
const ui::LayoutNode* svg_node(const Screen& s, const ui::SvgHandle& document);

// A sidebar item: its icon's tint and its label's own colour.
struct NavItem {
    std::optional<ui::Color> icon_tint;
    std::optional<ui::Color> label_colour;
};
NavItem nav_item(const Screen& s, std::string_view label);

// The top bar's drag area (the mouse area over a space 36 high) and the sign-out button's centre.
ui::Rect drag_area(const Screen& s);
ui::Point sign_out_centre(const Screen& s);

}  // namespace qm::screens
