/*
 * Turns picture, box and window sizes into whole-pixel sizes and crop rectangles. Fitting and
 * filling differ only in taking the smaller or the larger ratio; both then round through one
 * double-precision helper. The two crops share a single-precision mapping, from a cover scale to
 * the corner's place in the picture, and part ways in how they limit the result. No function keeps
 * state, so calls can come in any order.
 */
#include "assets/picture_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::assets {
namespace {

constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// The larger of the two; when one is not a number, the other (std::max would keep a NaN in first place).
float max_of_numbers(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

// The result is 64 bits wide so that the caller can still see a side that has outgrown 32 bits.
std::uint64_t rounded_side(double side) { return std::max<std::uint64_t>(std::uint64_t(std::round(side)), 1); }

// Both sides scaled by the ratio; a side past the 32-bit range becomes the maximum and the other follows it.
PixelSize scaled(PixelSize picture, double ratio) {
    std::uint64_t w = rounded_side(picture.width * ratio);
    std::uint64_t h = rounded_side(picture.height * ratio);
    if (w > U32_MAX) {
        double shrink = double(U32_MAX) / double(w);
        // For example, 8589934590 × 1000 has a shrink of 0.5 and becomes 4294967295 × 500.
        return {U32_MAX, std::uint32_t(std::max<std::uint64_t>(std::uint64_t(std::round(h * shrink)), 1))};
    }
    if (h > U32_MAX) {
        double shrink = double(U32_MAX) / double(h);
        return {std::uint32_t(std::max<std::uint64_t>(std::uint64_t(std::round(w * shrink)), 1)), U32_MAX};
    }
    return {std::uint32_t(w), std::uint32_t(h)};
}

// The scale at which the picture covers the window.
float cover_scale(PixelSize picture, const WindowRect& r) {
    return max_of_numbers(r.window_width / float(picture.width), r.window_height / float(picture.height));
}

// Where the rectangle's corner falls in the picture at scale s, rounded, before any clamp.
float origin(std::uint32_t side, float window_side, float at, float s) {
    // The scaled picture's overhang is split evenly, which centres it. With side 1600, scale 0.5,
    // window side 600 and corner 50, the overhang is 200, so (100 + 50) / 0.5 gives 300.
    return std::round(((float(side) * s - window_side) * 0.5f + at) / s);
}

}  // namespace

std::uint32_t saturate_u32(float v) { return saturate_u32(double(v)); }

std::uint32_t saturate_u32(double v) {
    if (!(v > 0)) return 0;  // NaN too
    // Tested before the cast, because converting an out-of-range value to an integer is undefined.
    if (v >= 4294967295.0) return U32_MAX;
    return std::uint32_t(v);
}

PixelSize fit_inside(PixelSize picture, PixelSize box) {
    if (picture == box) return box;
    // Smaller pictures are enlarged too: 1000 × 500 in 1280 × 720 takes 1.28 and becomes 1280 ×
    // 640.
    double ratio = std::min(double(box.width) / picture.width, double(box.height) / picture.height);
    return scaled(picture, ratio);
}

PixelSize fill_size(PixelSize picture, PixelSize box) {
    double ratio = std::max(double(box.width) / picture.width, double(box.height) / picture.height);
    return scaled(picture, ratio);
}

std::uint32_t logo_side(std::uint32_t logical, float scale) {
    return saturate_u32(max_of_numbers(std::round(float(logical) * scale), 1.0f));
}

std::uint8_t welcome_alpha(std::uint32_t column) {
    // Column 310 gives t = 0.5 and 127.5, floored to 127; from column 620 on the alpha stays 255.
    const float t = std::min(float(column) / 620.0f, 1.0f);
    return std::uint8_t(std::floor(std::clamp(255.0f * (3.0f - 2.0f * t) * t * t, 0.0f, 255.0f)));
}

PixelRect background_crop(PixelSize picture, const WindowRect& r) {
    if (picture.width == 0 || picture.height == 0) return {};
    const float s = max_of_numbers(cover_scale(picture, r), 1.1920929e-7f);
    // Stopping at the last pixel leaves at least 1 to the edge, so the clamps below never get an
    // upper bound under their lower one.
    const std::uint32_t x = std::min(saturate_u32(origin(picture.width, r.window_width, r.x, s)), picture.width - 1);
    const std::uint32_t y = std::min(saturate_u32(origin(picture.height, r.window_height, r.y, s)), picture.height - 1);
    const std::uint32_t w = std::clamp<std::uint32_t>(saturate_u32(std::round(r.width / s)), 1, picture.width - x);
    const std::uint32_t h = std::clamp<std::uint32_t>(saturate_u32(std::round(r.height / s)), 1, picture.height - y);
    return {x, y, w, h};
}

PixelRect hero_crop(PixelSize picture, const WindowRect& r) {
    const float s = cover_scale(picture, r);
    // Written as a negation so that NaN is refused as well.
    if (!(s > 0) || !std::isfinite(s)) return {};
    const std::uint32_t x = saturate_u32(origin(picture.width, r.window_width, r.x, s));
    const std::uint32_t y = saturate_u32(origin(picture.height, r.window_height, r.y, s));
    // x may lie past the picture here, and the unsigned subtraction would then wrap.
    const std::uint32_t room_x = picture.width > x ? picture.width - x : 0;
    const std::uint32_t room_y = picture.height > y ? picture.height - y : 0;
    return {x, y, std::min(saturate_u32(std::round(r.width / s)), room_x),
            std::min(saturate_u32(std::round(r.height / s)), room_y)};
}

}  // namespace qm::assets
