// The read-only text view: a document of lines (ui/text_content.hpp) drawn with a highlighter, selectable
// with the pointer and the keys, copied with Ctrl+C, never edited. It is as tall as its text and is meant to
// sit in a scrollable: it never takes the wheel, and it shapes and draws only the lines inside the clip.
//
// What it does with input:
//   - a press focuses it (a press elsewhere unfocuses it) and sends a click at the text position under the
//     pointer; a second and third press in quick succession select the word and the line; a drag sends drag
//     actions. Every action carries the positions resolved against the view's own layout.
//   - while focused, keys go through the key-binding hook (given the default binding of the key) and give an
//     action, a message, a copy of the selected text onto the clipboard, an unfocus, or nothing.
//
// Lines are shaped once and kept (keyed by their text, their highlights and the width); the highlighter runs
// lazily up to the last line inside the clip and is told the first line that changed since the last frame.
#pragma once

#include <memory>
#include <optional>

#include "ui/element.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

struct TextViewCache;

struct TextViewState {
    bool focused = false;
    Clock::time_point focused_at{};  // the press that focused it: the layer keeps one focused widget
    bool dragging = false;
    Clock::time_point last_click{};
    Point last_click_at;
    int clicks = 0;
    // Highlighter, highlights and shaped lines: filled while drawing, so shared rather than copied.
    std::shared_ptr<TextViewCache> cache;
};

template <>
struct Behavior<TextViewNode> : BehaviorDefaults {
    using State = TextViewState;
    static Sizing sizing(const TextViewNode& view) { return {view.width, Shrink}; }
    static LayoutNode layout(const TextViewNode& view, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const TextViewNode& view, DrawContext& context, const LayoutNode& node);
    static TextViewState initial_state(const TextViewNode& view);
    // Tells the highlighter of new settings and of the lines that changed.
    static void rebuilt(const TextViewNode& view, TextViewState& state, LayoutNode& node);
    static EventStatus on_event(const TextViewNode& view, TextViewState& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const TextViewNode& view, const TextViewState& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const TextViewNode& view, const LayoutNode& node, Point point);
};

namespace text_lines {

// The default binding of a key in a text view (what a plain editor does with it).
TextBinding default_binding(const KeyEvent& key);

// The height of a text laid out as the view lays out its lines at that width, without the padding.
float measure_height(std::string_view text, float width, const Font& font = MONOSPACE_FONT, float size = 12,
                     LineHeight line_height = LineHeight::relative(1.45f));

// The text position under a point (window coordinates) of a laid-out view.
TextPosition position_at(const TextViewNode& view, const LayoutNode& node, Point point);

}  // namespace text_lines
}  // namespace qm::ui
