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

using ContainerStyleFn = std::function<ContainerStyle(const Theme&)>;
using ButtonStyleFn = std::function<ButtonStyle(const Theme&, ButtonStatus)>;

// The base theme's button: primary fill, light label, half-transparent when disabled.
ButtonStyle default_button_style(const Theme& theme, ButtonStatus status);

}  // namespace qm::ui
