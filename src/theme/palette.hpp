// The launcher's sixteen named colours. None of them is an exact n/255 step, so they stay floats; nothing
// rounds them to bytes before the painter does.
#pragma once

#include "ui/types.hpp"

namespace qm::theme {

inline constexpr ui::Color TEXT = ui::Color::rgb(0.937f, 0.973f, 0.988f);            // main text
inline constexpr ui::Color TEXT_SECONDARY = ui::Color::rgb(0.561f, 0.663f, 0.722f);  // idle tabs, pick-list arrow
inline constexpr ui::Color TEXT_MUTED = ui::Color::rgb(0.353f, 0.49f, 0.553f);       // placeholders, input icons
inline constexpr ui::Color TEXT_ON_ACCENT = ui::Color::rgb(0.004f, 0.075f, 0.133f);  // labels on accent fills
inline constexpr ui::Color ACCENT = ui::Color::rgb(0.22f, 0.741f, 0.973f);           // focus, selection, info
inline constexpr ui::Color ACCENT_LIGHT = ui::Color::rgb(0.49f, 0.827f, 0.988f);     // hovered accent elements
inline constexpr ui::Color CYAN = ui::Color::rgb(0.0f, 0.88f, 1.0f);                 // links, active sidebar item
inline constexpr ui::Color BG_WINDOW = ui::Color::rgb(0.008f, 0.039f, 0.063f);       // window, logo frames
inline constexpr ui::Color BG_CARD = ui::Color::rgb(0.027f, 0.098f, 0.145f);         // cards, secondary buttons
inline constexpr ui::Color BG_CARD_HOVER = ui::Color::rgb(0.039f, 0.125f, 0.188f);
inline constexpr ui::Color BG_INPUT = ui::Color::rgb(0.024f, 0.086f, 0.125f);        // inputs, pick lists
inline constexpr ui::Color BORDER = ui::Color::rgb(0.09f, 0.22f, 0.294f);            // the default 1-pixel border
inline constexpr ui::Color BORDER_HOVER = ui::Color::rgb(0.149f, 0.341f, 0.427f);    // hovered border, artwork frame
inline constexpr ui::Color DANGER = ui::Color::rgb(1.0f, 0.4f, 0.467f);              // destructive, error toasts
inline constexpr ui::Color SUCCESS = ui::Color::rgb(0.141f, 0.875f, 0.753f);         // success toasts
inline constexpr ui::Color WARNING = ui::Color::rgb(1.0f, 0.757f, 0.353f);           // warning toasts

}  // namespace qm::theme
