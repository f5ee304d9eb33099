/*
 * Gives each part of the launcher's interface its look, as functions that build a fresh style
 * value from palette colours and a few local ones. Widgets with states pass a status, and the
 * function starts from the resting look and changes what differs. Looks that also depend on a
 * choice, such as a selected row or a badge's tint, come from functions that return a style
 * function with that choice captured. Small helpers at the top build the borders, shadows, tinted
 * badges and overlay cards. Nothing here keeps state, so the same arguments give the same look.
 */
#include "theme/styles.hpp"

#include "theme/palette.hpp"
#include "ui/widgets/slider.hpp"

namespace qm::theme {
namespace {

using ui::ButtonStatus;
using ui::Color;

constexpr Color WHITE = Color::white();
constexpr Color BLACK = Color::black();
constexpr Color TRANSPARENT = Color::transparent();

constexpr Color rgba(float r, float g, float b, float a) { return Color::rgba(r, g, b, a); }

// A border of the given colour and width; `bare` is no border at all, still with its radius.
constexpr ui::Border line(Color color, ui::Radius radius, float width = 1) { return {color, width, radius}; }
constexpr ui::Border bare(ui::Radius radius) { return {TRANSPARENT, 0, radius}; }
// Shadows never shift sideways. A `down` of 0 spreads the blur evenly on all sides, which turns
// the shadow into a glow.
constexpr ui::Shadow drop(Color color, float down, float blur) { return {color, {0, down}, blur}; }

// The window-control pill has a radius of 12 and a border 1 wide, so its segments round their
// outer corners by 12 - 1 = 11 to follow the inner edge. The corners where segments meet stay
// square.
constexpr ui::Radius LEFT_SEGMENT{11, 0, 0, 11};
constexpr ui::Radius RIGHT_SEGMENT{0, 11, 11, 0};

// The title bar's buttons and the pill's two plain segments: clear, lit white and accent under the pointer.
ui::ButtonStyle titlebar_look(ui::Radius radius, ButtonStatus status) {
    // The resting look also serves the disabled status, as only hovered and pressed change it.
    ui::ButtonStyle s{.background = TRANSPARENT, .text_color = TEXT, .border = bare(radius)};
    if (status == ButtonStatus::Hovered) {
        s.background = WHITE.with_alpha(0.12f);
        s.text_color = ACCENT;
    } else if (status == ButtonStatus::Pressed) {
        s.background = WHITE.with_alpha(0.2f);
        s.text_color = ACCENT_LIGHT;
    }
    return s;
}

// For looks that treat a pressed button like a hovered one. Two styles further down have a local
// variable of the same name, which hides this function there.
bool lit(ButtonStatus status) { return status == ButtonStatus::Hovered || status == ButtonStatus::Pressed; }

ui::ContainerStyle fill(Color color) { return {.background = color}; }

// A badge or an emblem of one tint: a faint fill of it in a stronger frame of it, whatever the tint's own alpha.
ui::ContainerStyle tinted(Color tint, float fill_alpha, float frame_alpha, ui::Radius radius) {
    // `with_alpha` sets the alpha and does not multiply it, so a tint of 0.5 alpha given 0.1 here
    // still ends at 0.1.
    return {.background = tint.with_alpha(fill_alpha), .border = line(tint.with_alpha(frame_alpha), radius)};
}

// An overlay's card: the card colour in a frame, over a black shadow of that strength, offset and blur.
ui::ContainerStyle overlay_card(Color frame, ui::Radius radius, float shade, float down, float blur) {
    // The parameters are what sets one overlay's card apart from another; the fill and the black
    // of the shadow stay common to all of them. No text colour is set here.
    return {.background = BG_CARD, .border = line(frame, radius), .shadow = drop(BLACK.with_alpha(shade), down, blur)};
}

}  // namespace

// ---- containers ----

ui::ContainerStyle card_style(const ui::Theme&) {
    // `card_button_style` repeats this fill, frame and shadow for its resting look; change both
    // together to keep plain and clickable cards alike.
    return {.text_color = TEXT, .background = BG_CARD, .border = line(BORDER, 12), .shadow = drop(BLACK.with_alpha(0.3f), 4, 12)};
}

ui::ContainerStyle auth_card_style(const ui::Theme&) {
    // The opacity runs from 0.72 at the top to 0.86 at 40% of the height and back to 0.76, so the
    // card covers most just above its middle.
    return {.text_color = TEXT,
            .background = ui::Gradient::vertical({{0, rgba(0.085f, 0.12f, 0.18f, 0.72f)},
                                                  {0.4f, rgba(0.018f, 0.045f, 0.065f, 0.86f)},
                                                  {1, rgba(0.025f, 0.065f, 0.08f, 0.76f)}}),
            .border = line(rgba(0.22f, 0.66f, 0.82f, 0.7f), 20),
            .shadow = drop(BLACK.with_alpha(0.5f), 8, 24)};
}

ui::ContainerStyle auth_logo_style(const ui::Theme&) {
    // The blue shadow sits only 1 lower than the logo and is blurred by 9, so it reads as a glow
    // around the frame.
    return {.background = BG_WINDOW, .border = line(ACCENT, 11), .shadow = drop(rgba(0, 0.75f, 1, 0.5f), 1, 9)};
}

ui::ContainerStyle home_card_style(const ui::Theme&) {
    // `home_news_style` and `server_card_style` use the same two colours and radius at rest, so a
    // change in the palette reaches all of these cards, but a change of the radius has to be made
    // in each.
    return {.background = HOME_CARD_FILL, .border = line(HOME_CARD_BORDER, 12)};
}

ui::ContainerStyle auth_field_style(const ui::Theme&) {
    // Supplies the fill and frame that `auth_input_style` leaves out.
    return {.background = rgba(0.03f, 0.085f, 0.12f, 0.65f), .border = line(rgba(0.4f, 0.64f, 0.76f, 0.85f), 9)};
}

ui::ContainerStyle brand_logo_style(const ui::Theme&) {
    // Built like the sign-in logo but quieter: the accent frame is at 0.3 and the glow at 0.15.
    return {.background = BG_WINDOW, .border = line(ACCENT.with_alpha(0.3f), 8), .shadow = drop(ACCENT.with_alpha(0.15f), 1, 6)};
}

ui::ContainerStyle glass_card_style(const ui::Theme&) {
    // At 0.92 the card lets 8% of what lies behind it through.
    return {.background = BG_CARD.with_alpha(0.92f), .border = line(BORDER, 10), .shadow = drop(BLACK.with_alpha(0.4f), 4, 12)};
}

ui::ContainerStyle root_window_style(const ui::Theme&) {
    // The fill is opaque, unlike the glass styles that are laid over it.
    return {.text_color = TEXT, .background = BG_WINDOW, .border = line(BORDER, 12), .shadow = drop(BLACK.with_alpha(0.5f), 6, 20)};
}

ui::ContainerStyle shell_glass_style(const ui::Theme&) {
    // The opacity rises from 0.76 to 0.87 by 48% of the height and then holds, while the colour
    // goes on darkening to the bottom. The frame's colour and radius match
    // `dashboard_banner_border_style`.
    return {.text_color = TEXT,
            .background = ui::Gradient::vertical({{0, rgba(0.04f, 0.1f, 0.17f, 0.76f)},
                                                  {0.48f, rgba(0.015f, 0.065f, 0.095f, 0.87f)},
                                                  {1, rgba(0.015f, 0.05f, 0.065f, 0.87f)}}),
            .border = line(GLASS_BORDER, 16),
            .shadow = drop(BLACK.with_alpha(0.3f), 4, 14)};
}

ui::ContainerStyle preloader_card_style(const ui::Theme&) {
    // Frame and glow share the accent colour, and the fill hides all but 6% of what is behind.
    return {.background = BG_CARD.with_alpha(0.94f), .border = line(ACCENT, 12), .shadow = drop(ACCENT.with_alpha(0.25f), 4, 16)};
}

ui::ContainerStyle server_info_card_style(const ui::Theme&) {
    return {.text_color = TEXT, .background = rgba(0.01f, 0.06f, 0.09f, 0.68f), .border = line(BORDER, 12)};
}

// Only a frame: with no fill set, the style adds no colour of its own to the artwork's area.
ui::ContainerStyle server_artwork_frame_style(const ui::Theme&) { return {.border = line(BORDER_HOVER, 10)}; }

ui::ContainerStyle window_controls_pill_style(const ui::Theme&) {
    // The radius of 12 and the border's default width of 1 fix the rounding of the segments
    // inside; change them together with `LEFT_SEGMENT` and `RIGHT_SEGMENT`.
    return {.background = rgba(0.012f, 0.055f, 0.094f, 0.88f),
            .border = line(PILL_BORDER, 12),
            .shadow = drop(BLACK.with_alpha(0.45f), 2, 8)};
}

// ---- buttons ----

ui::ButtonStyle primary_button_style(const ui::Theme&, ButtonStatus status) {
    ui::ButtonStyle s{.background = ACCENT, .text_color = TEXT_ON_ACCENT, .border = bare(8), .shadow = drop(ACCENT.with_alpha(0.3f), 2, 8)};
    // Hovered and pressed look the same. The disabled button only loses fill strength, down to
    // 0.4; its label and shadow stay as they are.
    if (lit(status)) s.background = ACCENT_LIGHT;
    if (status == ButtonStatus::Disabled) s.background = ACCENT.with_alpha(0.4f);
    return s;
}

ui::ButtonStyle secondary_button_style(const ui::Theme&, ButtonStatus status) {
    ui::ButtonStyle s{.background = BG_CARD, .text_color = TEXT, .border = line(BORDER, 8)};
    // Each case changes only what differs from the resting look. A press therefore drops the
    // hovered fill again and shows by the accent frame alone. The switch names every status
    // without a default, so a compiler that checks enum switches can point out one added later.
    switch (status) {
        case ButtonStatus::Hovered:
            s.background = BG_CARD_HOVER;
            s.border.color = BORDER_HOVER;
            break;
        case ButtonStatus::Pressed: s.border.color = ACCENT; break;
        case ButtonStatus::Disabled: s.background = BG_INPUT; break;
        case ButtonStatus::Active: break;
    }
    return s;
}

ui::ButtonStyle danger_button_style(const ui::Theme&, ButtonStatus status) {
    ui::ButtonStyle s{.background = DANGER.with_alpha(0.15f), .text_color = DANGER, .border = line(DANGER, 8)};
    if (lit(status)) {
        // The fill turns from a 0.15 tint to the full colour, so the label has to leave that
        // colour too, or it would vanish into the fill.
        s.background = DANGER;
        s.text_color = TEXT;
    } else if (status == ButtonStatus::Disabled) {
        s.background = TRANSPARENT;
        s.text_color = TEXT_MUTED;
        s.border.color = TEXT_MUTED;
    }
    return s;
}

ui::ButtonStyle hero_play_button_style(const ui::Theme&, ButtonStatus status) {
    ui::ButtonStyle s{.background = ACCENT,
                      .text_color = TEXT_ON_ACCENT,
                      .border = line(WHITE.with_alpha(0.65f), 8),
                      .shadow = drop(ACCENT.with_alpha(0.45f), 2, 12)};
    switch (status) {
        case ButtonStatus::Hovered: s.background = ACCENT_LIGHT; break;
        // A press darkens the button while hovering lightens it, so the two can be told apart,
        // unlike on the primary button.
        case ButtonStatus::Pressed: s.background = rgba(0.008f, 0.518f, 0.78f, 1); break;
        case ButtonStatus::Disabled:
            // Fill and label both fade, to 0.35 and 0.5; the white frame and the glow remain.
            s.background = ACCENT.with_alpha(0.35f);
            s.text_color = TEXT_ON_ACCENT.with_alpha(0.5f);
            break;
        case ButtonStatus::Active: break;
    }
    return s;
}

ui::ButtonStyle auth_primary_button_style(ButtonStatus status) {
    // The two ends of the gradient are kept as variables because the status changes them before
    // the gradient is built. Hovering and pressing move only the top colour.
    Color top = rgba(0.02f, 0.88f, 0.93f, 1);
    Color bottom = rgba(0, 0.67f, 0.92f, 1);
    ui::ButtonStyle s{.text_color = TEXT_ON_ACCENT,
                      .border = line(rgba(0.35f, 0.94f, 1, 0.9f), 8, 0.5f),
                      .shadow = drop(rgba(0, 0.65f, 1, 0.2f), 3, 9)};
    switch (status) {
        case ButtonStatus::Hovered: top = rgba(0.28f, 0.9f, 1, 1); break;
        case ButtonStatus::Pressed: top = rgba(0.05f, 0.65f, 0.85f, 1); break;
        case ButtonStatus::Disabled:
            // Equal ends make the gradient one flat colour. With the shadow removed and the frame
            // at 0.3, the button no longer looks raised.
            top = bottom = rgba(0.15f, 0.4f, 0.5f, 1);
            s.border.color = rgba(0.35f, 0.94f, 1, 0.3f);
            s.shadow = {};
            break;
        case ButtonStatus::Active: break;
    }
    // Must come after the switch: the gradient copies the colours it is given, so later changes to
    // `top` or `bottom` would have no effect.
    s.background = ui::Gradient::vertical({{0, top}, {1, bottom}});
    return s;
}

ui::ButtonStyle auth_link_style(const ui::Theme&, ButtonStatus status) {
    // Only hovering brightens the link; while pressed it shows its resting colour.
    return {.text_color = status == ButtonStatus::Hovered ? ACCENT_LIGHT : CYAN, .border = bare(0)};
}

ui::ButtonStyle titlebar_button_style(const ui::Theme&, ButtonStatus status) { return titlebar_look(6, status); }

ui::ButtonStyle shell_control_style(const ui::Theme&, ButtonStatus status) {
    // Hovered and pressed share one brighter fill, which is also denser: 0.95 against 0.88.
    return {.background = lit(status) ? rgba(0.06f, 0.2f, 0.28f, 0.95f) : rgba(0.02f, 0.075f, 0.11f, 0.88f),
            .text_color = TEXT,
            .border = line(PILL_BORDER, 8)};
}

ui::ButtonStyle home_news_style(const ui::Theme&, ButtonStatus status) {
    // The fill never changes; the frame alone answers the pointer, for hovering and pressing
    // alike.
    return {.background = HOME_CARD_FILL,
            .text_color = TEXT,
            .border = line(lit(status) ? CYAN : HOME_CARD_BORDER, 12)};
}

ui::ButtonStyle card_button_style(const ui::Theme&, ButtonStatus status) {
    ui::ButtonStyle s{.background = BG_CARD, .text_color = TEXT, .border = line(BORDER, 12), .shadow = drop(BLACK.with_alpha(0.3f), 4, 12)};
    if (lit(status)) {
        s.background = BG_CARD_HOVER;
        // Hovered and pressed share the fill and differ by the frame: the hover border for the
        // first, the accent for the second.
        s.border.color = status == ButtonStatus::Hovered ? BORDER_HOVER : ACCENT;
    }
    return s;
}

ui::ButtonStyleFn shell_nav_style(bool active) {
    // `active` is captured by value because the returned function is called after this one has
    // ended. An active item ignores the pointer.
    return [active](const ui::Theme&, ButtonStatus status) -> ui::ButtonStyle {
        if (active) return {.background = rgba(0, 0.55f, 0.75f, 0.15f), .text_color = CYAN, .border = line(CYAN, 9)};
        // The transparent border keeps its width of 1, so going from one state to another changes
        // the border's colour but not its size.
        if (lit(status)) return {.background = rgba(0.2f, 0.65f, 0.8f, 0.12f), .text_color = CYAN, .border = line(TRANSPARENT, 9)};
        return {.background = TRANSPARENT, .text_color = TEXT, .border = line(TRANSPARENT, 9)};
    };
}

ui::ButtonStyleFn nav_button_style(bool selected) {
    return [selected](const ui::Theme&, ButtonStatus status) -> ui::ButtonStyle {
        // A selected item looks the same under the pointer and away from it. Its border is 1 wide,
        // while the other looks here have width 0.
        if (selected) return {.background = ACCENT.with_alpha(0.18f), .text_color = ACCENT, .border = line(ACCENT, 8)};
        if (status == ButtonStatus::Hovered) return {.background = WHITE.with_alpha(0.05f), .text_color = TEXT, .border = bare(8)};
        // A pressed item that is not selected also ends here, so its hover fill goes away while
        // the button is held.
        return {.background = TRANSPARENT, .text_color = TEXT_SECONDARY, .border = bare(8)};
    };
}

ui::ButtonStyleFn titlebar_segment_style(TitlebarSegment segment) {
    return [segment](const ui::Theme&, ButtonStatus status) -> ui::ButtonStyle {
        if (segment == TitlebarSegment::Left) return titlebar_look(LEFT_SEGMENT, status);
        if (segment == TitlebarSegment::Right) return titlebar_look(RIGHT_SEGMENT, status);
        // Any segment other than `Left` and `Right` has the right-hand rounding too, but answers
        // the pointer in red with a white label instead of the accent: 0.86 red when hovered, a
        // darker 0.7 when pressed.
        ui::ButtonStyle s{.background = TRANSPARENT, .text_color = TEXT, .border = bare(RIGHT_SEGMENT)};
        if (status == ButtonStatus::Hovered) s.background = rgba(0.86f, 0.15f, 0.15f, 1);
        if (status == ButtonStatus::Pressed) s.background = rgba(0.7f, 0.1f, 0.1f, 1);
        if (lit(status)) s.text_color = WHITE;
        return s;
    };
}

// ---- text inputs ----

ui::TextInputStyle input_style(const ui::Theme&, ui::TextInputStatus status) {
    ui::TextInputStyle s{.background = BG_INPUT,
                         .border = line(BORDER, 8),
                         .icon = TEXT_MUTED,
                         .placeholder = TEXT_MUTED,
                         .value = TEXT,
                         .selection = ACCENT.with_alpha(0.18f)};
    // The kind is a single value, so at most one of these two tests applies; any other kind keeps
    // the resting border.
    if (status.kind == ui::TextInputStatus::Kind::Hovered) s.border.color = BORDER_HOVER;
    if (status.kind == ui::TextInputStatus::Kind::Focused) s.border.color = ACCENT;
    return s;
}

ui::TextInputStyle auth_input_style(const ui::Theme&, ui::TextInputStatus) {
    // The status is ignored, so focus and hovering change nothing here. The input stays clear and
    // borderless to let the surface under it show.
    return {.background = TRANSPARENT,
            .border = bare(0),
            .icon = TEXT_MUTED,
            .placeholder = TEXT_ON_GLASS,
            .value = TEXT,
            .selection = ACCENT.with_alpha(0.18f)};
}

// ---- pick list, toggler, checkbox ----

ui::PickListStyle mod_sort_style(const ui::Theme&, ui::PickListStatus status) {
    // Tested as "not active", so any kind other than the resting one lights both the arrow and the
    // frame.
    const bool lit = status.kind != ui::PickListStatus::Kind::Active;  // hovered, or opened
    return {.background = BG_INPUT,
            .text_color = TEXT,
            .placeholder_color = TEXT_MUTED,
            .handle_color = lit ? ACCENT : TEXT_SECONDARY,
            .border = line(lit ? ACCENT : BORDER, 8)};
}

ui::MenuStyle mod_sort_menu_style(const ui::Theme&) {
    // The frame has the accent colour and the radius of 8 that the opened list shows, so the two
    // match while the menu is open.
    return {.background = rgba(0.025f, 0.09f, 0.13f, 0.98f),
            .selected_background = rgba(0.04f, 0.2f, 0.28f, 0.95f),
            .border = line(ACCENT, 8),
            .text_color = TEXT,
            .selected_text_color = ACCENT,
            .shadow = drop(BLACK.with_alpha(0.45f), 4, 12)};
}

ui::TogglerStyle mod_toggle_style(const ui::Theme&, ui::TogglerStatus status) {
    // A disabled toggler that is on gets the same grey track as one that is off, so the lit colour
    // always means on and usable.
    const bool lit = status.on && status.kind != ui::TogglerStatus::Kind::Disabled;
    return {.track = lit ? rgba(0.02f, 0.75f, 0.96f, 1) : rgba(0.18f, 0.27f, 0.34f, 1),
            .track_border_width = 1,
            .track_border = rgba(0.42f, 0.68f, 0.78f, 0.65f),
            .knob = WHITE,
            .knob_border_width = 0,
            .knob_border = TRANSPARENT,
            .text_color = std::nullopt,
            .radius = std::nullopt,
            .padding_ratio = 0.08f};
}

ui::CheckboxStyle auth_checkbox_style(const ui::Theme& theme, ui::CheckboxStatus status) {
    // Starts from the toolkit's own look, which needs the theme, and replaces single fields.
    // Whatever is not set below, such as the border's width and radius, follows that default.
    ui::CheckboxStyle s = ui::default_checkbox_style(theme, status);
    s.text_color = TEXT;
    // A box that is unchecked or disabled keeps the default fill, icon and border; only its text
    // colour is replaced.
    if (status.checked && status.kind != ui::CheckboxStatus::Kind::Disabled) {
        s.background = rgba(0.28f, 0.36f, 1, 1);
        s.icon = WHITE;
        s.border.color = rgba(0.4f, 0.5f, 1, 1);
    }
    return s;
}

ui::ContainerStyle dashboard_banner_border_style(const ui::Theme&) {
    return {.border = line(GLASS_BORDER, 16)};
}

// ---- the server catalogue and the server cards ----

ui::ContainerStyle server_version_badge_style(const ui::Theme&) {
    return {.background = rgba(0.015f, 0.05f, 0.09f, 0.85f), .border = line(WHITE.with_alpha(0.18f), 4)};
}

// A white tint at 0.06 and 0.12 only lightens what is behind it, so the frame is twice as strong
// as the fill.
ui::ContainerStyle server_eyebrow_style(const ui::Theme&) { return tinted(WHITE, 0.06f, 0.12f, 5); }

ui::ContainerStyleFn server_row_style(bool selected) {
    return [selected](const ui::Theme&) -> ui::ContainerStyle {
        // One blue marks the row at different strengths: a frame of 0.85 with a glow of 0.2 when
        // selected, a frame of 0.14 otherwise. The selected frame is also wider, 1.5 against 1.
        if (selected)
            return {.background = rgba(0.015f, 0.065f, 0.12f, 0.7f),
                    .border = line(rgba(0, 0.75f, 1, 0.85f), 10, 1.5f),
                    .shadow = drop(rgba(0, 0.75f, 1, 0.2f), 0, 16)};
        return {.background = rgba(0.012f, 0.04f, 0.075f, 0.55f), .border = line(rgba(0, 0.75f, 1, 0.14f), 10)};
    };
}

ui::ContainerStyle server_card_badge_style(const ui::Theme&) {
    return {.background = BLACK.with_alpha(0.7f), .border = line(WHITE.with_alpha(0.12f), 4)};
}

ui::ContainerStyleFn server_card_style(bool selected) {
    return [selected](const ui::Theme&) -> ui::ContainerStyle {
        // Selection changes the frame's colour and nothing else, so its width and the fill are the
        // same in both states.
        return {.background = HOME_CARD_FILL,
                .border = line(selected ? ACCENT : HOME_CARD_BORDER, 12)};
    };
}

// No fill and no visible border: the style carries only the corner radius of 8, the same as the
// news placeholder's.
ui::ContainerStyle server_row_artwork_style(const ui::Theme&) { return {.border = bare(8)}; }

ui::ContainerStyle news_picture_placeholder_style(const ui::Theme&) { return {.background = BG_CARD_HOVER, .border = bare(8)}; }

// ---- badges and dividers ----

ui::ContainerStyleFn mod_badge_style(Color tint) {
    // The tint is copied into the returned function. `BADGE_ADDON`, for example, becomes a violet
    // fill at 0.1 inside a frame at 0.6.
    return [tint](const ui::Theme&) { return tinted(tint, 0.1f, 0.6f, 5); };
}

// Only the colour is given, so the container that uses this style has to bring the line's
// thickness and length.
ui::ContainerStyle pill_divider_style(const ui::Theme&) { return fill(PILL_DIVIDER); }

ui::ContainerStyle mod_list_divider_style(const ui::Theme&) { return fill(MOD_LIST_DIVIDER); }

// ---- the overlays ----

ui::ContainerStyle backdrop_style(const ui::Theme&) { return fill(BACKDROP); }

ui::ContainerStyle notice_backdrop_style(const ui::Theme&) { return fill(NOTICE_BACKDROP); }

ui::ContainerStyle migration_backdrop_style(const ui::Theme&) { return fill(MIGRATION_BACKDROP); }

// Read the arguments as an accent frame at 0.35, a radius of 14, and a black shadow at 0.7, moved
// down by 8 and blurred by 24.
ui::ContainerStyle launch_card_style(const ui::Theme&) { return overlay_card(ACCENT.with_alpha(0.35f), 14, 0.7f, 8, 24); }

// The widest shadow of the overlay cards, with a blur of 36.
ui::ContainerStyle update_card_style(const ui::Theme&) { return overlay_card(ACCENT.with_alpha(0.4f), 16, 0.75f, 10, 36); }

ui::ContainerStyle confirmation_card_style(const ui::Theme&) { return overlay_card(ACCENT.with_alpha(0.35f), 16, 0.7f, 10, 32); }

// The faintest frame and shadow of the overlay cards, at 0.25 and 0.65.
ui::ContainerStyle connection_card_style(const ui::Theme&) { return overlay_card(ACCENT.with_alpha(0.25f), 14, 0.65f, 8, 24); }

ui::ContainerStyle console_card_style(const ui::Theme&) { return overlay_card(ACCENT.with_alpha(0.4f), 12, 0.75f, 8, 24); }

// The one overlay card whose frame is not the accent; its shadow is also the strongest, at 0.8.
ui::ContainerStyle crash_card_style(const ui::Theme&) { return overlay_card(CRASH_TINT.with_alpha(0.4f), 14, 0.8f, 8, 24); }

// The launch, update, confirmation and crash badges share the radius of 12 and differ in tint and
// strength.
ui::ContainerStyle launch_badge_style(const ui::Theme&) { return tinted(ACCENT, 0.12f, 0.45f, 12); }

ui::ContainerStyle update_badge_style(const ui::Theme&) { return tinted(ACCENT, 0.12f, 0.4f, 12); }

ui::ContainerStyle confirmation_badge_style(const ui::Theme&) { return tinted(CONFIRMATION_TINT, 0.12f, 0.4f, 12); }

// Rounded by 20 where the badges have 12, with a weaker frame at 0.35.
ui::ContainerStyle connection_emblem_style(const ui::Theme&) { return tinted(CONNECTION_TINT, 0.12f, 0.35f, 20); }

ui::ContainerStyle crash_badge_style(const ui::Theme&) { return tinted(CRASH_TINT, 0.15f, 0.5f, 12); }

ui::ContainerStyle splash_pill_style(const ui::Theme&) { return tinted(ACCENT, 0.08f, 0.25f, 20); }

ui::ContainerStyle logo_ring_style(const ui::Theme&) {
    // The frame is 2 wide, and the accent glow has no offset, so it surrounds the ring evenly.
    return {.background = BG_CARD_HOVER, .border = line(ACCENT, 16, 2), .shadow = drop(ACCENT.with_alpha(0.4f), 0, 20)};
}

// ---- progress ----

ui::ContainerStyle progress_fill_style(const ui::Theme&) { return {.background = ACCENT, .border = bare(4)}; }

ui::ContainerStyle launch_track_style(const ui::Theme&) { return {.background = BLACK.with_alpha(0.5f), .border = bare(4)}; }

ui::ContainerStyle console_track_style(const ui::Theme&) { return {.background = BLACK.with_alpha(0.5f), .border = line(BORDER, 4)}; }

ui::ContainerStyle migration_track_style(const ui::Theme&) {
    return {.background = rgba(0.07f, 0.11f, 0.18f, 1), .border = line(rgba(0.2f, 0.3f, 0.45f, 0.5f), 4)};
}

ui::ContainerStyle update_track_style(const ui::Theme&) {
    return {.background = BG_CARD_HOVER, .border = line(ACCENT.with_alpha(0.25f), 4)};
}

ui::ContainerStyle update_fill_style(const ui::Theme&) {
    // The same bar as `progress_fill_style` with an even accent glow added.
    return {.background = ACCENT, .border = bare(4), .shadow = drop(ACCENT.with_alpha(0.5f), 0, 8)};
}

ui::ContainerStyle preloader_line_style(const ui::Theme&) {
    // Sets no border and so no radius, unlike the progress fills; the glow is what softens the
    // line.
    return {.background = ACCENT, .shadow = drop(ACCENT.with_alpha(0.6f), 0, 8)};
}

// ---- toasts ----

ui::ContainerStyleFn toast_style(Color accent) {
    return [accent](const ui::Theme&) -> ui::ContainerStyle {
        // The accent passed in colours only the frame, so that is what tells one kind of toast
        // from another.
        return {.background = rgba(0.024f, 0.09f, 0.141f, 0.96f),
                .border = line(accent, 8),
                .shadow = drop(BLACK.with_alpha(0.4f), 4, 12)};
    };
}

ui::ButtonStyle toast_close_style(const ui::Theme&, ButtonStatus status) {
    // Only hovering brightens the cross; pressing returns it to the muted colour.
    return {.background = {}, .text_color = status == ButtonStatus::Hovered ? TEXT : TEXT_MUTED, .border = {}};
}

// ---- the memory slider ----

ui::SliderStyle memory_slider_style(const ui::Theme&, ui::SliderStatus status) {
    return {.fill = ACCENT,
            .rest = BG_INPUT,
            .thumb = status.hovered || status.dragged ? ACCENT_LIGHT : ACCENT,
            .thumb_border = BG_WINDOW};
}

ui::ButtonStyle memory_stop_label_style(const ui::Theme&, ButtonStatus status) {
    ui::ButtonStyle s;
    s.background = TRANSPARENT;
    // The text colour is the only thing that changes: muted at rest, accent when hovered or
    // pressed, and the muted colour at 0.4 when disabled.
    switch (status) {
        case ButtonStatus::Active: s.text_color = TEXT_MUTED; break;
        case ButtonStatus::Hovered:
        case ButtonStatus::Pressed: s.text_color = ACCENT; break;
        case ButtonStatus::Disabled: s.text_color = TEXT_MUTED.with_alpha(0.4f); break;
    }
    return s;
}

}  // namespace qm::theme
