// The input the window hands to the interface, already turned from Qt's events into plain values: pointer
// moves, presses, releases and wheel turns in window coordinates, key presses with their named key, typed
// text and modifiers, changes of the held modifiers, touch-screen fingers, and the loss of the window's
// focus. Shift+Tab arrives from Qt as a key of its own (Backtab): it is handed on as Tab with Shift held.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "ui/types.hpp"

namespace qm::ui {

// The clock of events, frames and the caret's blink.
using Clock = std::chrono::steady_clock;

enum class MouseButton : std::uint8_t { Left, Right, Middle, Other };

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool logo = false;  // the Windows (Super) key
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class NamedKey : std::uint8_t {
    None,  // a key with no name of its own: see `character` and `text`
    Tab,
    Enter,
    Escape,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Space,
};

struct KeyEvent {
    NamedKey key = NamedKey::None;
    char32_t character = 0;  // a Latin letter or digit key, lower case, whatever the layout ('a' for Ctrl+A)
    std::string text;        // what the key types (UTF-8), empty for keys that type nothing
    Modifiers modifiers;
};

struct MouseMoved {
    Point position;
};
struct MousePressed {
    Point position;
    MouseButton button = MouseButton::Left;
};
struct MouseReleased {
    Point position;
    MouseButton button = MouseButton::Left;
};
// The pointer left the window.
struct CursorLeft {};
struct WheelScrolled {
    Point position;
    Vector delta;         // positive y scrolls towards the top of the content
    bool pixels = false;  // false: lines
};
struct KeyPressed {
    KeyEvent key;
};
struct KeyReleased {
    KeyEvent key;
};
struct WindowUnfocused {};
// The set of held modifiers changed (seen on a key, pointer or wheel event), or the window gained the focus.
struct ModifiersChanged {
    Modifiers modifiers;
};
// A finger on a touch screen, by its id, in window coordinates. Lost: the system took the touch away.
struct FingerPressed {
    std::uint64_t id = 0;
    Point position;
};
struct FingerMoved {
    std::uint64_t id = 0;
    Point position;
};
struct FingerLifted {
    std::uint64_t id = 0;
    Point position;
};
struct FingerLost {
    std::uint64_t id = 0;
    Point position;
};

using Event = std::variant<MouseMoved, MousePressed, MouseReleased, CursorLeft, WheelScrolled, KeyPressed, KeyReleased,
                           WindowUnfocused, ModifiersChanged, FingerPressed, FingerMoved, FingerLifted, FingerLost>;

// What an event did inside the interface: a widget that handles it captures it, and later (lower) widgets and
// the application's key hooks do not see it.
enum class EventStatus : std::uint8_t { Ignored, Captured };

// The pointer's shape over the interface.
enum class CursorShape : std::uint8_t { Arrow, PointingHand, IBeam };

// Window events the application can subscribe to.
struct WindowEvent {
    enum class Kind : std::uint8_t { CloseRequested, Rescaled, Moved, Focused, Unfocused };
    Kind kind = Kind::CloseRequested;
    float scale_factor = 1;  // for Rescaled: the new factor
    Point position;          // for Moved: the window's new top-left corner on the screen
};

}  // namespace qm::ui
