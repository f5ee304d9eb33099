// The one-line text field: its editing (grapheme-wise caret and selection, words, clipboard), its handling of
// pointer and keys, and its drawing. The value belongs to the application: an edit publishes the whole new
// text and moves the caret as if the application took it; the next rebuild brings the value it chose.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element.hpp"
#include "ui/events.hpp"
#include "ui/widgets/behavior.hpp"

namespace qm::ui {

struct TextInputState {
    bool focused = false;
    // Positions between grapheme clusters of the value; the selection runs between anchor and cursor.
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    Clock::time_point focused_at{};  // the caret blinks from here
    bool dragging = false;           // selecting with the pointer
    Clock::time_point last_click{};
    Point last_click_at;
    int clicks = 0;  // 1, 2 (word), 3 (all)

    bool has_selection() const { return cursor != anchor; }
};

template <>
struct Behavior<TextInputNode> : BehaviorDefaults {
    using State = TextInputState;
    static Sizing sizing(const TextInputNode& input) { return {input.width, Shrink}; }
    static LayoutNode layout(const TextInputNode& input, const Node& node, const Limits& limits, LayoutContext& context);
    static void draw(const TextInputNode& input, DrawContext& context, const LayoutNode& node);
    // A field that lost its message loses the focus; the caret stays inside a value the application changed.
    static void rebuilt(const TextInputNode& input, TextInputState& state, LayoutNode& node);
    static EventStatus on_event(const TextInputNode& input, TextInputState& state, LayoutNode& node, const Event& event,
                                std::optional<Point> cursor, Shell& shell);
    static std::optional<CursorShape> interaction(const TextInputNode& input, const TextInputState& state,
                                                  const LayoutNode& node, Point cursor);
    static bool takes_press(const TextInputNode& input, const LayoutNode& node, Point point);
};

namespace text_field {

// The byte offsets between grapheme clusters of a UTF-8 text: 0 first, the text's size last.
std::vector<std::size_t> boundaries(std::string_view text);

// What the field shows: the value, or one bullet per grapheme cluster when it is secure.
std::string displayed(const TextInputNode& input);

// The caret and the selection kept inside the value (after the application changed it).
void clamp(TextInputState& state, const TextInputNode& input);
void focus(TextInputState& state, const TextInputNode& input, Clock::time_point now);  // caret at the end
void unfocus(TextInputState& state);

TextInputStatus status(const TextInputNode& input, const TextInputState& state, const LayoutNode& node,
                       std::optional<Point> cursor);

// The caret blinks: on for this long, then off for as long.
inline constexpr std::chrono::milliseconds BLINK{500};

}  // namespace text_field
}  // namespace qm::ui
