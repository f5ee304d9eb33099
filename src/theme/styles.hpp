// The style functions of the launcher's dark look: one per kind of element, each returning the GUI layer's
// record for the widget's state, with the signature of the matching `ui::*StyleFn`, so a view writes
// `.style(theme::card_style)`. They read nothing but their arguments, allocate nothing and build every record
// from constants: the layer calls them for every styled widget on every redraw.
//
// Reading the records: the layer keeps a corner radius inside `ui::Border`, so a box without a border
// (width 0, transparent) can still be rounded, and that radius rounds its background and its shadow. A state a
// function does not tell apart looks like the active one. The base theme stays the layer's `ui::Theme::dark()`;
// only `auth_checkbox_style` reads it.
#pragma once

#include <cstdint>

#include "ui/style.hpp"

namespace qm::ui {
struct SliderStatus;
struct SliderStyle;
}  // namespace qm::ui

namespace qm::theme {

// Containers.
ui::ContainerStyle card_style(const ui::Theme&);
ui::ContainerStyle auth_card_style(const ui::Theme&);
ui::ContainerStyle auth_logo_style(const ui::Theme&);
ui::ContainerStyle home_card_style(const ui::Theme&);
ui::ContainerStyle auth_field_style(const ui::Theme&);
ui::ContainerStyle brand_logo_style(const ui::Theme&);
ui::ContainerStyle glass_card_style(const ui::Theme&);
ui::ContainerStyle root_window_style(const ui::Theme&);
ui::ContainerStyle shell_glass_style(const ui::Theme&);
ui::ContainerStyle preloader_card_style(const ui::Theme&);
ui::ContainerStyle server_info_card_style(const ui::Theme&);
ui::ContainerStyle server_artwork_frame_style(const ui::Theme&);  // a frame only: the artwork shows through
ui::ContainerStyle window_controls_pill_style(const ui::Theme&);

// Buttons.
ui::ButtonStyle primary_button_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle secondary_button_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle danger_button_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle hero_play_button_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle auth_link_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle titlebar_button_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle shell_control_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle home_news_style(const ui::Theme&, ui::ButtonStatus);
ui::ButtonStyle card_button_style(const ui::Theme&, ui::ButtonStatus);
// The sign-in button takes the state alone; a view wraps it: `[](const ui::Theme&, ui::ButtonStatus s) {...}`.
ui::ButtonStyle auth_primary_button_style(ui::ButtonStatus);

// The parts of the window-control pill: two segments side by side inside the pill's 12-pixel radius form one
// rounded shape. Only the close segment turns red.
enum class TitlebarSegment : std::uint8_t { Left = 0, Right = 1, Close = 2 };

// Style makers: each returns a button style function that keeps its argument.
ui::ButtonStyleFn shell_nav_style(bool active);     // true for the sidebar item of the current page
ui::ButtonStyleFn nav_button_style(bool selected);  // true for the selected tab
ui::ButtonStyleFn titlebar_segment_style(TitlebarSegment segment);

// Text inputs. `auth_input_style` draws no frame: the container around the field (`auth_field_style`) does.
ui::TextInputStyle input_style(const ui::Theme&, ui::TextInputStatus);
ui::TextInputStyle auth_input_style(const ui::Theme&, ui::TextInputStatus);

// The mod-order pick list and its menu, the optional-mod toggler, and the sign-in screen's checkbox.
ui::PickListStyle mod_sort_style(const ui::Theme&, ui::PickListStatus);
ui::MenuStyle mod_sort_menu_style(const ui::Theme&);
ui::TogglerStyle mod_toggle_style(const ui::Theme&, ui::TogglerStatus);
// The base theme's checkbox with a `TEXT` label, and a blue fill while checked and enabled.
ui::CheckboxStyle auth_checkbox_style(const ui::Theme&, ui::CheckboxStatus);

// The signed-in shell's own looks: the home banner's border, drawn again over its art so that the art does
// not cover the glass border.
ui::ContainerStyle dashboard_banner_border_style(const ui::Theme&);

// The server catalogue's rows and the dashboard's server cards: the badges laid over the artwork, the eyebrow
// pill, and the frames, which differ by selection only.
ui::ContainerStyle server_version_badge_style(const ui::Theme&);
ui::ContainerStyle server_eyebrow_style(const ui::Theme&);
ui::ContainerStyleFn server_row_style(bool selected);
ui::ContainerStyle server_card_badge_style(const ui::Theme&);
ui::ContainerStyleFn server_card_style(bool selected);
// The rounded clip of a catalogue row's artwork (no fill, no border).
ui::ContainerStyle server_row_artwork_style(const ui::Theme&);
// The catalogue's and the dashboard's news card while its picture is missing.
ui::ContainerStyle news_picture_placeholder_style(const ui::Theme&);

// The small badge of a tint: its fill and its outline are the tint's colour at their own strengths, whatever
// alpha the tint carries (the label takes the tint as it is).
ui::ContainerStyleFn mod_badge_style(ui::Color tint);

// The 1-pixel dividers: between the segments of a pill, between the detail page's mod lists.
ui::ContainerStyle pill_divider_style(const ui::Theme&);
ui::ContainerStyle mod_list_divider_style(const ui::Theme&);

// The overlays. Behind them the window is dimmed: `backdrop_style` behind the launch overlay, the log overlays
// and the update modal, `notice_backdrop_style` behind the framed notices, `migration_backdrop_style` behind
// the folder move.
ui::ContainerStyle backdrop_style(const ui::Theme&);
ui::ContainerStyle notice_backdrop_style(const ui::Theme&);
ui::ContainerStyle migration_backdrop_style(const ui::Theme&);

// The overlays' cards: the card colour in a frame of the accent (the crash report's: red), with a deep shadow.
ui::ContainerStyle launch_card_style(const ui::Theme&);
ui::ContainerStyle update_card_style(const ui::Theme&);
ui::ContainerStyle confirmation_card_style(const ui::Theme&);  // the update-installed notice, the welcome
ui::ContainerStyle connection_card_style(const ui::Theme&);
ui::ContainerStyle console_card_style(const ui::Theme&);
ui::ContainerStyle crash_card_style(const ui::Theme&);

// The emblems and badges at the top of those cards, and the splash screen's status pill.
ui::ContainerStyle launch_badge_style(const ui::Theme&);
ui::ContainerStyle update_badge_style(const ui::Theme&);
ui::ContainerStyle confirmation_badge_style(const ui::Theme&);
ui::ContainerStyle connection_emblem_style(const ui::Theme&);
ui::ContainerStyle crash_badge_style(const ui::Theme&);
ui::ContainerStyle splash_pill_style(const ui::Theme&);
// The glowing ring around a logo or an avatar: the update modal, the update-installed notice, the welcome.
ui::ContainerStyle logo_ring_style(const ui::Theme&);

// The progress bars: the plain accent fill (the launch overlay, the console, the folder move) and each bar's
// track; the update's fill glows. The busy preloader's line along the top of the window glows too.
ui::ContainerStyle progress_fill_style(const ui::Theme&);
ui::ContainerStyle launch_track_style(const ui::Theme&);
ui::ContainerStyle console_track_style(const ui::Theme&);
ui::ContainerStyle migration_track_style(const ui::Theme&);
ui::ContainerStyle update_track_style(const ui::Theme&);
ui::ContainerStyle update_fill_style(const ui::Theme&);
ui::ContainerStyle preloader_line_style(const ui::Theme&);

// A toast's card, framed in the colour of its kind, and its close button: a bare glyph, lit under the pointer.
ui::ContainerStyleFn toast_style(ui::Color accent);
ui::ButtonStyle toast_close_style(const ui::Theme&, ui::ButtonStatus);

// The settings page's memory slider (its records are in "ui/widgets/slider.hpp"), and the labels under its
// stops: bare texts, muted, the accent under the pointer.
ui::SliderStyle memory_slider_style(const ui::Theme&, ui::SliderStatus);
ui::ButtonStyle memory_stop_label_style(const ui::Theme&, ui::ButtonStatus);

}  // namespace qm::theme
