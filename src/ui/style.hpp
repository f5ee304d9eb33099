// Style records of the widgets and the base theme the style functions receive. A style function is a pure
// function of the theme (and, for interactive widgets, the widget's state) returning a record by value.
#pragma once

#include <functional>
#include <optional>

#include "ui/types.hpp"

namespace qm::ui {

// The base dark theme: the colours of everything no style function covers.
struct Theme {
    Color background = Color::from_rgb8(0x20, 0x22, 0x25);
    Color text = Color::rgb(0.9f, 0.9f, 0.9f);
    Color primary = Color::from_rgb8(0x58, 0x65, 0xF2);
    Color success = Color::from_rgb8(0x12, 0x66, 0x4F);
    Color danger = Color::from_rgb8(0xC3, 0x42, 0x3F);

    static Theme dark() { return {}; }
};

struct ContainerStyle {
    std::optional<Color> text_color;  // absent: texts inside keep the colour they inherit
    Background background;
    Border border;
    Shadow shadow;
    friend bool operator==(const ContainerStyle&, const ContainerStyle&) = default;
};

enum class ButtonStatus : std::uint8_t { Active, Hovered, Pressed, Disabled };

struct ButtonStyle {
    Background background;
    Color text_color = Color::black();
    Border border;
    Shadow shadow;
    friend bool operator==(const ButtonStyle&, const ButtonStyle&) = default;
};

// A focused input also tells whether the pointer is over it.
struct TextInputStatus {
    enum class Kind : std::uint8_t { Active, Hovered, Focused, Disabled };
    Kind kind = Kind::Active;
    bool hovered = false;  // for Focused
    friend bool operator==(const TextInputStatus&, const TextInputStatus&) = default;
};

struct TextInputStyle {
    Background background;
    Border border;
    Color icon = Color::black();
    Color placeholder = Color::black();
    Color value = Color::black();
    Color selection = Color::black();
    friend bool operator==(const TextInputStyle&, const TextInputStyle&) = default;
};

struct CheckboxStatus {
    enum class Kind : std::uint8_t { Active, Hovered, Disabled };
    Kind kind = Kind::Active;
    bool checked = false;
    friend bool operator==(const CheckboxStatus&, const CheckboxStatus&) = default;
};

struct CheckboxStyle {
    std::optional<Color> text_color;  // of the label; absent: inherited
    Background background;            // of the box
    Color icon = Color::white();      // the check mark
    Border border;
    friend bool operator==(const CheckboxStyle&, const CheckboxStyle&) = default;
};

// Dragged: the scroller is held by the pointer.
struct ScrollableStatus {
    enum class Kind : std::uint8_t { Active, Hovered, Dragged };
    Kind kind = Kind::Active;
    bool over_scrollbar = false;  // for Hovered
    friend bool operator==(const ScrollableStatus&, const ScrollableStatus&) = default;
};

struct ScrollableStyle {
    Background rail;
    Border rail_border;
    Color scroller = Color::transparent();
    Border scroller_border;
    friend bool operator==(const ScrollableStyle&, const ScrollableStyle&) = default;
};

struct TogglerStatus {
    enum class Kind : std::uint8_t { Active, Hovered, Disabled };
    Kind kind = Kind::Active;
    bool on = false;
    friend bool operator==(const TogglerStatus&, const TogglerStatus&) = default;
};

struct TogglerStyle {
    Background track;
    float track_border_width = 0;
    Color track_border = Color::transparent();
    Background knob;
    float knob_border_width = 0;
    Color knob_border = Color::transparent();
    std::optional<Color> text_color;     // of the label; absent: inherited
    std::optional<float> radius;         // of the track; absent: fully rounded
    float padding_ratio = 0.1f;          // the knob's inset: the toggler's height times this, in whole pixels
    friend bool operator==(const TogglerStyle&, const TogglerStyle&) = default;
};

// Opened: the menu is open (and whether the pointer is also over the field).
struct PickListStatus {
    enum class Kind : std::uint8_t { Active, Hovered, Opened };
    Kind kind = Kind::Active;
    bool hovered = false;  // for Opened
    friend bool operator==(const PickListStatus&, const PickListStatus&) = default;
};

struct PickListStyle {
    Background background;
    Color text_color = Color::black();
    Color placeholder_color = Color::black();
    Color handle_color = Color::black();  // the arrow
    Border border;
    friend bool operator==(const PickListStyle&, const PickListStyle&) = default;
};

struct MenuStyle {
    Background background;
    Background selected_background;  // the row under the pointer
    Border border;
    Color text_color = Color::black();
    Color selected_text_color = Color::black();
    Shadow shadow;
    friend bool operator==(const MenuStyle&, const MenuStyle&) = default;
};

using ContainerStyleFn = std::function<ContainerStyle(const Theme&)>;
using PickListStyleFn = std::function<PickListStyle(const Theme&, PickListStatus)>;
using MenuStyleFn = std::function<MenuStyle(const Theme&)>;
using ScrollableStyleFn = std::function<ScrollableStyle(const Theme&, ScrollableStatus)>;
using TogglerStyleFn = std::function<TogglerStyle(const Theme&, TogglerStatus)>;
using ButtonStyleFn = std::function<ButtonStyle(const Theme&, ButtonStatus)>;
using TextInputStyleFn = std::function<TextInputStyle(const Theme&, TextInputStatus)>;
using CheckboxStyleFn = std::function<CheckboxStyle(const Theme&, CheckboxStatus)>;

// The base theme's button: primary fill, light label, half-transparent when disabled.
ButtonStyle default_button_style(const Theme& theme, ButtonStatus status);
// The base theme's text input: a dark field with a 1-pixel border that takes the primary colour on focus.
TextInputStyle default_text_input_style(const Theme& theme, TextInputStatus status);
// The base theme's primary checkbox: a 1-pixel border with radius 2, filled with the primary colour when
// checked; dimmed when disabled.
CheckboxStyle default_checkbox_style(const Theme& theme, CheckboxStatus status);
// The base theme's scroll bar: a faint rail and a light scroller that brightens under the pointer.
ScrollableStyle default_scrollable_style(const Theme& theme, ScrollableStatus status);
// The base theme's pick list and its menu: a dark field with a 1-pixel border, primary on hover and open.
PickListStyle default_pick_list_style(const Theme& theme, PickListStatus status);
MenuStyle default_menu_style(const Theme& theme);
// The base theme's toggler: a primary track when on, a grey one when off, a light knob.
TogglerStyle default_toggler_style(const Theme& theme, TogglerStatus status);

}  // namespace qm::ui
