// The arithmetic of the derived pictures: the sizes they are scaled to, the logo's side for a display scale,
// the welcome art's fade, and the part of a frosted picture that lies under a glass panel. Plain numbers, so
// every rounding rule can be checked on its own.
#pragma once

#include <cstdint>

namespace qm::assets {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A part of a picture in pixels. An empty one (no width or no height) is not drawn at all.
struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool empty() const { return width == 0 || height == 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A float to an unsigned 32-bit integer with saturation: not a number and negatives give 0, too large gives
// the maximum.
std::uint32_t saturate_u32(float v);
std::uint32_t saturate_u32(double v);

// The size of the picture fitted inside the box, aspect kept: ratio = min(box / side) in double precision, sides
// rounded half away from zero and at least 1. A side past the 32-bit range becomes the maximum and the other is
// scaled by maximum / side. A picture of exactly the box's size keeps it.
PixelSize fit_inside(PixelSize picture, PixelSize box);
// The size that covers the box, aspect kept: the larger of the two ratios, the same rounding.
PixelSize fill_size(PixelSize picture, PixelSize box);

// The side of a logo of `logical` pixels at the display scale: max(round(logical × scale), 1) in single
// precision, saturated. A scale that is not a number gives 1.
std::uint32_t logo_side(std::uint32_t logical, float scale);

// The welcome art's alpha in column x: ⌊clamp(255 × (3 − 2t) × t², 0, 255)⌋ with t = min(x / 620, 1).
std::uint8_t welcome_alpha(std::uint32_t column);

// The region of a picture of `picture` pixels under the rectangle (x, y, width, height) of a window of
// window_width × window_height when the picture covers the window and is centred. Rounding is half away from zero
// in single precision.
struct WindowRect {
    float window_width = 0;
    float window_height = 0;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// For the glass panels over the frosted background: the scale has a floor of 1.1920929e-7, x and y are
// clamped into the picture, the sides are at least 1 and reach at most to the picture's edge.
PixelRect background_crop(PixelSize picture, const WindowRect& r);

// For the sign-in card over the frosted hero: the same mapping with neither the floor on the scale, nor upper
// clamps of x and y, nor a lower bound on the sides. Room left past x or y counts as 0 (it never wraps), and a
// scale that is zero or not finite gives an empty crop.
PixelRect hero_crop(PixelSize picture, const WindowRect& r);

}  // namespace qm::assets
