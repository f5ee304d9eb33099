// What the two log views' arms share (the debug console's and the crash report's): following the newest line
// and passing the viewer's editor actions on. Private to the arms.
#pragma once

#include "app/core/launcher.hpp"
#include "log_viewer/scroll_rules.hpp"

namespace qm::app::log_views {

using A = EditorAction;
using Motion = A::Motion;

// A log view scrolled more than this far from its newest line no longer follows it.
constexpr float kFollowSlackPixels = 1.0f;

inline Task to_bottom(std::string_view id) { return Task::widget(log_viewer::bottom(id)); }

inline bool is_edit(const A& action) { return std::holds_alternative<A::Edit>(action.value); }
inline bool is_scroll(const A& action) { return std::holds_alternative<A::Scroll>(action.value); }

// Whether the action takes the user's eyes off the newest line: upward moves, every selection, the pointer,
// and a scroll towards older lines.
inline bool leaves_newest_line(const A& action) {
    return std::visit(
        [](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Move>)
                return a.motion == Motion::Up || a.motion == Motion::PageUp || a.motion == Motion::DocumentStart;
            else if constexpr (std::is_same_v<T, A::Scroll>) return a.lines < 0;
            else if constexpr (std::is_same_v<T, A::Edit>) return false;
            else return true;  // selections, a click, a drag
        },
        action.value);
}

// A log view's action: an edit changes nothing; a scroll only moves the view; everything else moves the cursor
// or the selection in the content as well.
inline Task log_action(std::string_view scroll_id, EditorContent& content, const A& action) {
    if (is_edit(action)) return Task::none();
    auto scroll = log_viewer::navigation(scroll_id, action);
    if (!is_scroll(action)) content.apply(action);
    return scroll ? Task::widget(std::move(*scroll)) : Task::none();
}


}  // namespace qm::app::log_views
