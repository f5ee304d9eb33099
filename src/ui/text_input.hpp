// The one-line text field: its editing (grapheme-wise caret and selection, words, clipboard), its handling of
// pointer and keys, and its drawing. The value belongs to the application: an edit publishes the whole new
// text and moves the caret as if the application took it; the next rebuild brings the value it chose.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element.hpp"
#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/state.hpp"

namespace qm::ui {

class DrawContext;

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

EventStatus on_event(const TextInputNode& input, TextInputState& state, const LayoutNode& node, const Event& event,
                     std::optional<Point> cursor, Shell& shell);

void draw(DrawContext& context, const TextInputNode& input, const TextInputState* state, const LayoutNode& node);

// The caret blinks: on for this long, then off for as long.
inline constexpr std::chrono::milliseconds BLINK{500};

}  // namespace text_field
}  // namespace qm::ui
