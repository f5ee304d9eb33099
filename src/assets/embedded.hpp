// The bytes compiled into the executable: the pictures rasterised from resources/pictures at build time and
// the SVG files of resources/icons as they are (the eye icons keep their byte-order mark). The generated
// file behind this header is a build output, never committed.
#pragma once

#include <cstdint>
#include <span>

namespace qm::assets::embedded {

std::span<const std::uint8_t> logo_png();         // 512 × 512, 8-bit RGBA
std::span<const std::uint8_t> hero_png();         // 1672 × 941, 8-bit RGB
std::span<const std::uint8_t> server_hero_png();  // 1672 × 941, 8-bit RGB
std::span<const std::uint8_t> background_png();   // 1885 × 834, 8-bit RGB
std::span<const std::uint8_t> icon_ico();         // PNG entries of 256, 128, 64, 48, 32 and 16 pixels
std::span<const std::uint8_t> eye_svg();
std::span<const std::uint8_t> eye_off_svg();
std::span<const std::uint8_t> discord_svg();
std::span<const std::uint8_t> telegram_svg();
std::span<const std::uint8_t> vk_svg();

}  // namespace qm::assets::embedded
