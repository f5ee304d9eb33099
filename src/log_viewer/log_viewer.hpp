// The scroll rules of the log view of the debug console and of the crash report. Both logs are end-anchored
// scroll areas: they stay at their newest line while lines are added. The GUI layer measures snaps and
// viewports from the content's start even when a scroll area is end-anchored, so the newest line is the
// relative offset 1.0 and the document start 0.0; these functions and `pixels_from_newest` speak in those
// terms, so that callers never have to.
#pragma once

#include <optional>
#include <string_view>

#include "app/editor_content.hpp"
#include "ui/element.hpp"
#include "ui/task.hpp"

namespace qm::log_viewer {

inline constexpr std::string_view kDebugLogScroll = "debug-log-scroll";
inline constexpr std::string_view kCrashLogScroll = "crash-log-scroll";
// The height of one log line: a scroll of n lines moves the area by n times this.
inline constexpr float kLineHeight = 17.4f;

// Snaps the scroll area to its newest line.
ui::WidgetOperation bottom(std::string_view id);

// The scroll that mirrors an editor action: a scroll of n lines moves the area by n lines (negative: towards
// older lines); a move or a selection to the document start snaps to the oldest line, to the document end to
// the newest; every other action scrolls nothing.
std::optional<ui::WidgetOperation> navigation(std::string_view id, const app::EditorAction& action);

// How far, in pixels, the viewport lies from the newest line: the scrolled offset held within what the
// content can scroll (content height less viewport height, not below 0), counted back from the end.
float pixels_from_newest(const ui::Viewport& viewport);

}  // namespace qm::log_viewer
