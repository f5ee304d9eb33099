// How each derived picture is made from its source, one function each, with the threads it may use. The
// accessors of pictures.hpp call these once behind their guards; the tests and the benchmark call them directly
// on pictures of their own, or to time a cold build.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/image_filters.hpp"
#include "assets/picture_geometry.hpp"
#include "ui/handles.hpp"

namespace qm::assets {

// 8-bit straight RGBA, row by row.
struct Rgba8 {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

// An embedded picture decoded with format detection; a picture that does not decode ends the process with the
// message, through the panic hook's terminate handler.
QImage decode_or_panic(std::span<const std::uint8_t> bytes, std::string_view message);

FloatImage to_float(const QImage& image);  // straight RGBA, 0..1
ui::ImageHandle to_handle(const Rgba8& picture);

// Fitted inside the box with the triangle filter (a picture of exactly the box's size is kept), blurred with σ,
// converted to 8 bits.
Rgba8 build_frosted(const QImage& source, PixelSize box, float sigma, Threads threads);
// The same picture as a handle, made without the 8-bit copy (the form the pictures are kept in).
ui::ImageHandle build_frosted_handle(const QImage& source, PixelSize box, float sigma, Threads threads);
inline constexpr PixelSize FROSTED_HERO_BOX{1280, 720};
inline constexpr float FROSTED_HERO_SIGMA = 12;
inline constexpr PixelSize FROSTED_BACKGROUND_BOX{1600, 900};
inline constexpr float FROSTED_BACKGROUND_SIGMA = 14;

// The background filled into 960 × 240 with Lanczos-3, converted to 8 bits, and each column's alpha set to the
// welcome fade (set, not multiplied: the colour channels keep their values).
Rgba8 build_welcome_art(const QImage& background, Threads threads);

// The logo's pixels as float RGBA with premultiplied alpha, the form it is resampled in: transparent
// surroundings then cannot darken its edges.
FloatImage premultiplied_pixels(const QImage& logo);
// Resampled to side × side with Lanczos-3, un-premultiplied with the clamps, converted to 8 bits.
Rgba8 build_logo(const FloatImage& premultiplied, std::uint32_t side, Threads threads);

// The window icon from an ICO file: its largest entry (Qt's reader gives the first one), resampled to 32 × 32
// with Lanczos-3; nothing when no entry decodes.
std::optional<ui::ImageHandle> icon_from_ico(std::span<const std::uint8_t> ico);

}  // namespace qm::assets
