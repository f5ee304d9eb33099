// The scroll rules of the log views, which the core calls from its message handler: plain values of the GUI
// layer, no widget. The area is anchored at its end: its scroll operations and viewports count from the newest
// line (offset 0), and a negative scroll moves toward it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/task.hpp"
#include "ui/text_content.hpp"
#include "ui/viewport.hpp"

namespace qm::log_viewer {

inline constexpr std::string_view kDebugLogScroll = "debug-log-scroll";
inline constexpr std::string_view kCrashLogScroll = "crash-log-scroll";
// The height of one log line: a scroll of n lines moves the area by n times this.
inline constexpr float kLineHeight = 17.4f;
// Lines a Page Up or Page Down scrolls.
inline constexpr std::int32_t kPageLines = 25;
// The relative offsets of the area's ends, counted from its end.
inline constexpr float kNewest = 0.0f;
inline constexpr float kOldest = 1.0f;

// Snaps the scroll area to its newest line.
ui::WidgetOperation bottom(std::string_view id);

// The scroll that mirrors an editor action: a scroll of n lines moves the area by n lines (negative: towards
// older lines); a move or a selection to the document start snaps to the oldest line, to the document end to
// the newest; every other action scrolls nothing.
std::optional<ui::WidgetOperation> navigation(std::string_view id, const ui::TextAction& action);

// How far, in pixels, the viewport lies from the newest line, held within what the content can scroll
// (content height less viewport height, not below 0).
float pixels_from_newest(const ui::Viewport& viewport);

}  // namespace qm::log_viewer
