// Every picture the launcher carries inside the executable, and the few derived from them: the logo at three
// sizes for the display scale, the frosted (fitted and blurred) hero and background behind the glass panels, the
// welcome art of the home page and the window icon. Each is built once, on first use or by `warm_up`, and then
// shared: the accessors return cheap copies of handles, so views call them on every rebuild.
//
// The raster handles hold decoded pictures (the GUI layer decodes when a handle is made, not when it is drawn),
// so `warm_up` decodes them too, off the GUI thread. The SVG handles hold a parsed document that belongs to the
// GUI thread: they are made there, on first use.
//
// A logo, hero or background that does not decode is a broken build: the process stops with the message
// "embedded hero must be a valid image" (logo, background likewise), which the panic hook reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets/picture_geometry.hpp"
#include "ui/handles.hpp"

namespace qm::assets {

// Starts building every raster on two background threads, the frosted hero first, and returns at once. Call it
// once the toolkit's application object exists (decoding reads its plugin paths) and before the window opens: the sign-in screen's first frame then finds the frosted hero ready, or waits only for
// what is left of it. A second call does nothing.
void warm_up();
// Stops the warm-up after the pictures it is building and waits for it. Call it before the process ends (app::run
// does when its loop ends; warm_up also registers it to run at exit), so that its threads never work while the
// libraries it uses are torn down. What it did not build is built on first use.
void end_warm_up();

ui::ImageHandle hero();         // 1672 × 941: the sign-in background
ui::ImageHandle background();   // 1885 × 834: the signed-in shell's background
ui::ImageHandle server_hero();  // 1672 × 941: the picture of a server without one of its own

ui::ImageHandle frosted_hero();        // 1279 × 720
ui::ImageHandle frosted_background();  // 1600 × 708
ui::ImageHandle welcome_art();         // 960 × 240, fading in from the left edge

// The part of the frosted background under a glass panel at (x, y, width, height) of a window of
// window_width × window_height, when the frosted background covers the window (clamped into the picture).
PixelRect frosted_background_crop(float window_width, float window_height, float x, float y, float width, float height);
// The same for the sign-in card over the frosted hero. An empty crop is not drawn: the card then has no
// frosted layer (a window of no size, or a card past the picture's edge).
PixelRect frosted_hero_crop(float window_width, float window_height, float x, float y, float width, float height);

// The logo for `logical` pixels at the display scale: a square of logo_side(logical, scale) pixels, drawn at the
// logical size so it maps one to one onto physical pixels.
ui::ImageHandle logo_at_size(std::uint32_t logical, float scale);

// The logo at its three sizes for one display scale; the application keeps one and replaces it whole when the
// scale changes.
struct LogoHandles {
    ui::ImageHandle large;   // 50 logical pixels
    ui::ImageHandle medium;  // 40
    ui::ImageHandle small;   // 18

    static LogoHandles for_scale(float scale);
};

// The window icon: 32 × 32 from the largest entry of the embedded icon; nothing when it does not decode. Built
// anew on every call.
std::optional<ui::ImageHandle> app_icon();

ui::SvgHandle eye_icon();      // the password is shown
ui::SvgHandle eye_off_icon();  // the password is hidden
ui::SvgHandle discord_icon();
ui::SvgHandle telegram_icon();
ui::SvgHandle vk_icon();

// The embedded bytes that stand for an address of the web site's old pictures (assets::builtin_picture_for);
// the picture loader serves them instead of downloading. Nothing for any other address.
std::optional<std::span<const std::uint8_t>> legacy_content_image_bytes(std::string_view key);
// `hero()` or `server_hero()` for such an address, else nothing.
std::optional<ui::ImageHandle> legacy_content_image(std::string_view key);

}  // namespace qm::assets
