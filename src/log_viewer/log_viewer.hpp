// The read-only log view of the debug console and of the crash report: the GUI layer's text view over the
// log's content, coloured by the log highlighter, inside a scrollable anchored at its end, and the wrapper
// that keeps that scrollable at the newest line while the console follows the log, or keeps the lines on
// screen in place while old lines are trimmed from the top.
//
// The area's scroll operations and viewports count from its end: the newest line is the offset 0, and a
// negative scroll moves toward it. The scroll rules the core calls are in scroll_rules.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "debug_console/presentation.hpp"
#include "log_viewer/scroll_rules.hpp"
#include "ui/element.hpp"
#include "ui/style.hpp"
#include "ui/task.hpp"
#include "ui/text_content.hpp"
#include "ui/widget.hpp"

namespace qm::log_viewer {

inline constexpr std::string_view kPlaceholder = "Логи процесса пусты или недоступны.";

// What the last rebuild of a growing log did, for the wrapper to hold the view steady.
struct ScrollSync {
    std::string trim;             // the lines the rebuild removed from the front, each with its "\n"
    std::uint64_t revision = 0;   // changes with every rebuild or clear
    bool follow_bottom = false;   // the view follows the newest line
    bool recreated = false;       // the last rebuild or clear made the content from scratch
};

// The wrapper around the log's scrollable. Without a sync it only passes everything through. With one, after
// every layout: following, it snaps the area to the newest line; otherwise it scrolls by what the content
// grew less what the viewport grew, plus the height of the trimmed lines, so the first visible line stays.
// The first layout only records; a new revision that recreated the content is not corrected.
class ExternalScroll final : public ui::Widget {
public:
    struct State {
        bool seen = false;
        std::uint64_t seen_revision = 0;
        float content_height = 0;
        float viewport_height = 0;
    };

    ExternalScroll(std::string id, std::optional<ScrollSync> sync, ui::Element content)
        : id_(std::move(id)), sync_(std::move(sync)), content_(std::move(content)) {}

    ui::Sizing sizing() const override { return content_.sizing(); }
    ui::LayoutNode layout(const ui::Limits& limits, ui::LayoutContext& context) const override;
    void draw(ui::DrawContext& context, const ui::LayoutNode& node) const override;
    std::any initial_state() const override { return State{}; }
    void after_layout(std::any& state, ui::LayoutNode& node, ui::ScrollOperations& scroll) const override;

    // The height the trimmed lines took in the view of that content width.
    static float trimmed_height(std::string_view trim, float content_width);

private:
    std::string id_;
    std::optional<ScrollSync> sync_;
    ui::Element content_;
};

// The key binding of the log views: Page Down and Page Up scroll 25 lines whatever the modifiers, Escape sends
// the given message, and of the editor's default bindings only moves, selections, select all, copy and unfocus
// are kept, so typing, Enter, Backspace, Delete, cut and paste change nothing.
ui::TextBinding key_binding(const ui::KeyEvent& key, const ui::TextBinding& default_binding,
                            const ui::Message& escape);

// The log view: the framed, clipped area (#040D14 inside a 1-pixel #234A5E border, radius 8), the wrapper, the
// scrollable of that id anchored at its end, and the text view over the content with the log highlighter over
// the span table.
ui::Element view(const ui::TextContent& content, const debug_console::SpanTable& spans, std::string_view id,
                 std::function<ui::Message(ui::TextAction)> on_action,
                 std::function<ui::Message(const ui::Viewport&)> on_scroll, ui::Message escape,
                 std::optional<ScrollSync> sync);

// The scroll bar: the rail #102431, the scroller #628AA3, or #46C3F0 while the bar itself is hovered or dragged.
ui::ScrollableStyle scroll_style(const ui::Theme& theme, ui::ScrollableStatus status);

}  // namespace qm::log_viewer
