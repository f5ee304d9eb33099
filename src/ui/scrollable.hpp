// The geometry of a scrollable shared by its event handling and its drawing: how far its content can move,
// where the rail and the scroller lie, and the viewport it reports.
#pragma once

#include <optional>

#include "ui/element.hpp"
#include "ui/layout.hpp"
#include "ui/state.hpp"

namespace qm::ui::scroll {

// Pixels per wheel line.
inline constexpr float LINE = 60;

float viewport_length(const ScrollableNode& s, const LayoutNode& node);
float content_length(const ScrollableNode& s, const LayoutNode& node);
// How far the content can move (0 when it fits).
float max_offset(const ScrollableNode& s, const LayoutNode& node);
// The offset from the start that the state stands for, within the limits.
float actual_offset(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node);

// Sets the offset from the start (clamped) and moves the laid-out content to it; true when it moved.
bool scroll_to(const ScrollableNode& s, ScrollState& state, LayoutNode& node, float from_start);

// Nothing when the content fits.
std::optional<Rect> rail(const ScrollableNode& s, const LayoutNode& node);
std::optional<Rect> scroller(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node);

Viewport viewport(const ScrollableNode& s, const ScrollState& state, const LayoutNode& node);

}  // namespace qm::ui::scroll
