// The launcher's named colours: the sixteen of the whole interface, then those of one part of it that a view
// names itself or that more than one look shares. None of them is an exact n/255 step, so they stay floats;
// nothing rounds them to bytes before the painter does.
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

// Secondary text on the sign-in card and the glass panels (the taglines, the subtitles), and the sign-in
// fields' icons and placeholders.
inline constexpr ui::Color TEXT_ON_GLASS = ui::Color::rgb(0.57f, 0.72f, 0.81f);
// The 1-pixel line between the segments of the window-control pill and of the account pill.
inline constexpr ui::Color PILL_DIVIDER = ui::Color::rgba(0.46f, 0.66f, 0.77f, 0.48f);
// The frame of the window-control pill and of the sidebar's round buttons; at half its strength, the line
// between the optional and the required mods of the detail page.
inline constexpr ui::Color PILL_BORDER = ui::Color::rgba(0.35f, 0.62f, 0.73f, 0.7f);
inline constexpr ui::Color MOD_LIST_DIVIDER = PILL_BORDER.with_alpha(0.35f);
// The bright frame of the glass panels and of the home banner.
inline constexpr ui::Color GLASS_BORDER = ui::Color::rgba(0.15f, 0.75f, 0.92f, 0.8f);
// The translucent cards over the glass (the running game's block, the home page's news and server cards): their
// fill and their resting frame.
inline constexpr ui::Color HOME_CARD_FILL = ui::Color::rgba(0.015f, 0.075f, 0.1f, 0.72f);
inline constexpr ui::Color HOME_CARD_BORDER = ui::Color::rgba(0.3f, 0.55f, 0.67f, 0.55f);

// The tints of the small badges (`mod_badge_style` draws its fill and its outline at their own strengths): an
// add-on mod, an optional mod, and the neutral facts (a mod's loader, a server's status and tags).
inline constexpr ui::Color BADGE_ADDON = ui::Color::rgb(0.7f, 0.5f, 1.0f);
inline constexpr ui::Color BADGE_OPTIONAL = ui::Color::rgb(0.3f, 0.85f, 0.5f);
inline constexpr ui::Color BADGE_NEUTRAL = TEXT_ON_GLASS;

// The tints of the overlays' emblems and frames, drawn at the strengths their styles give: the crash report's
// red, the confirmations' green, the connection error's amber.
inline constexpr ui::Color CRASH_TINT = ui::Color::rgb(0.937f, 0.267f, 0.267f);
inline constexpr ui::Color CONFIRMATION_TINT = ui::Color::rgb(0.204f, 0.827f, 0.6f);
inline constexpr ui::Color CONNECTION_TINT = ui::Color::rgb(0.961f, 0.62f, 0.043f);

// The near-black blue over the whole window behind an overlay: the launch overlay, the log overlays and the
// update modal; the framed notices (the connection error, the update-installed notice, the welcome) a shade
// lighter. The folder move dims the window with a blacker blue.
inline constexpr ui::Color BACKDROP = ui::Color::rgba(0.008f, 0.035f, 0.055f, 0.92f);
inline constexpr ui::Color NOTICE_BACKDROP = BACKDROP.with_alpha(0.9f);
inline constexpr ui::Color MIGRATION_BACKDROP = ui::Color::rgba(0.02f, 0.04f, 0.08f, 0.88f);

}  // namespace qm::theme
