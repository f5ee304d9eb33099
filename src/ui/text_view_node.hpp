// The record of the read-only text view (ui/widgets/text_view.hpp holds its behaviour): the document it shows,
// where its actions go, how keys map to actions, and the highlighter that colours its lines.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/events.hpp"
#include "ui/message.hpp"
#include "ui/style.hpp"
#include "ui/text_content.hpp"
#include "ui/types.hpp"

namespace qm::ui {

// Bytes [start, end) of a line in a colour, and in a font of its own when it has one.
struct TextHighlight {
    std::size_t start = 0;
    std::size_t end = 0;
    Color color;
    std::optional<Font> font;
    friend bool operator==(const TextHighlight&, const TextHighlight&) = default;
};

// How the view colours its lines, line by line and lazily: it asks only as far as the last line it draws. The
// highlighter lives in the view's kept state; the view tells it of new settings and of changed lines.
class TextHighlighter {
public:
    virtual ~TextHighlighter() = default;
    // New settings, compared by identity first: the same pointer changes nothing.
    virtual void update(const std::shared_ptr<const void>& settings) = 0;
    // The text changed from this line on.
    virtual void change_line(std::size_t line) = 0;
    // The next line to highlight; the view asks for the lines from there on, in order.
    virtual std::size_t current_line() const = 0;
    virtual std::vector<TextHighlight> highlight_line(std::string_view line) = 0;
};

// What a key press does in the view.
struct TextBinding {
    struct Copy {
        friend bool operator==(const Copy&, const Copy&) = default;
    };
    struct Unfocus {
        friend bool operator==(const Unfocus&, const Unfocus&) = default;
    };
    std::variant<std::monostate, TextAction, Message, Copy, Unfocus> value;  // monostate: nothing
};

enum class TextViewStatus : std::uint8_t { Active, Hovered, Focused, Disabled };

struct TextViewStyle {
    Background background;
    Border border;
    Color placeholder;
    Color value;  // the text where no highlight gives a colour
    Color selection;
    friend bool operator==(const TextViewStyle&, const TextViewStyle&) = default;
};
using TextViewStyleFn = std::function<TextViewStyle(const Theme&, TextViewStatus)>;

struct TextViewNode {
    TextContent content;
    std::function<Message(TextAction)> on_action;  // absent: the view shows the text and takes no input
    // Maps a key press to what it does, given the default binding of that key; absent: the default.
    std::function<TextBinding(const KeyEvent&, const TextBinding&)> key_binding;
    // Makes the highlighter when the view's state starts; `highlight_settings` reaches it on every rebuild.
    std::function<std::unique_ptr<TextHighlighter>()> make_highlighter;
    std::shared_ptr<const void> highlight_settings;
    std::string placeholder;
    Font font = MONOSPACE_FONT;
    float size = 12;
    LineHeight line_height = LineHeight::relative(1.45f);
    Padding padding{10};
    Length width = Fill;
    TextViewStyleFn style;  // empty: the theme's text colours on no background
};

}  // namespace qm::ui
