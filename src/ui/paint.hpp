// Painting primitives behind the renderer: rounded paths, background brushes, soft shadows from a cached
// blurred tile drawn nine-sliced, and SVG rasters tinted once per size and colour.
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "ui/handles.hpp"
#include "ui/types.hpp"

class QPainter;

namespace qm::ui {

QPainterPath rounded_path(Rect r, Radius radius);
QBrush background_brush(const Background& background, Rect bounds);

class PaintCache {
public:
    // The shadow of a box of these bounds and (already clamped) radii, outside the box only.
    void draw_shadow(QPainter& painter, Rect bounds, Radius radius, const Shadow& shadow);
    // The SVG fitted into `target` (logical pixels), rasterised at the painter's scale and tinted.
    void draw_svg(QPainter& painter, const SvgHandle& svg, Rect target, const std::optional<Color>& tint);
    void trim();
    std::size_t size() const { return tiles_.size() + svgs_.size(); }

    struct TileKey {
        std::int32_t radius[4];
        std::int32_t blur_x100;
        std::int32_t offset[2];
        std::uint32_t rgba;
        std::int32_t exact_w, exact_h;  // 0 × 0: a stretchable tile
        friend bool operator==(const TileKey&, const TileKey&) = default;
    };
    struct SvgKey {
        std::uint64_t id;
        std::int32_t w, h;
        std::uint32_t tint;
        bool tinted;
        friend bool operator==(const SvgKey&, const SvgKey&) = default;
    };

private:
    struct Tile {
        QImage image;
        int left = 0, top = 0;      // the tile's origin in the shape's coordinates (negative: outside)
        int mid_x = 0, mid_y = 0;   // the stretched column and row, in the shape's coordinates
        int base_w = 0, base_h = 0; // the size of the shape the tile was made for
        bool used = true;
    };
    struct Raster {
        QImage image;
        bool used = true;
    };
    struct Hash {
        std::size_t operator()(const TileKey& k) const;
        std::size_t operator()(const SvgKey& k) const;
    };
    std::unordered_map<TileKey, Tile, Hash> tiles_;
    std::unordered_map<SvgKey, Raster, Hash> svgs_;
};

}  // namespace qm::ui
