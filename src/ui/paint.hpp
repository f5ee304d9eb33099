// Painting primitives behind the renderer: rounded paths, background brushes, soft shadows from a cached
// blurred tile drawn nine-sliced, SVG rasters tinted once per size and colour, and rasters of boxes,
// pictures and texts made once and copied every frame after (a frame mostly repeats the previous one).
// Rasters are kept per device size and offset inside the first pixel (in eighths; sixty-fourths for text).
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "ui/handles.hpp"
#include "ui/text.hpp"
#include "ui/types.hpp"

class QPainter;

namespace qm::ui {

QPainterPath rounded_path(Rect r, Radius radius);
QBrush background_brush(const Background& background, Rect bounds);

// Background, then border inside the bounds; the radii must already be clamped.
void paint_quad(QPainter& painter, Rect bounds, Radius radius, const Background& background, const Border& border);

// The `src` pixels of the picture mapped onto `target`, drawn where they fall inside `visible` (part of
// target), with rounded corners on `visible`.
void paint_image(QPainter& painter, const QImage& picture, Rect src, Rect target, Rect visible, Radius radius);

// The drawing calls below take what a later layer paints opaquely over (`covered`, in the painter's logical
// coordinates, as DrawContext::covered): the device pixels wholly inside it are left out, since nothing drawn
// there shows. The rest is drawn exactly as without it.
class PaintCache {
public:
    // The same as paint_image, blitted from a raster made once per picture, size, sub-pixel offset, crop and
    // radius: scaling and rounding a picture costs far more than copying it. False as for draw_quad.
    bool draw_image(QPainter& painter, const ImageHandle& picture, Rect src, Rect target, Rect visible, Radius radius,
                    const std::optional<Rect>& covered = std::nullopt);
    // The same as paint_quad, blitted from a raster made once per size, sub-pixel offset and look: rounded
    // shapes and rings cost far more to fill than to copy. False when the painter's transform does not allow
    // it (rotation, or a shape too big to keep): the caller paints directly.
    bool draw_quad(QPainter& painter, Rect bounds, Radius radius, const Background& background, const Border& border,
                   const std::optional<Rect>& covered = std::nullopt);
    // The shadow of a box of these bounds and (already clamped) radii, outside the box only.
    void draw_shadow(QPainter& painter, Rect bounds, Radius radius, const Shadow& shadow,
                     const std::optional<Rect>& covered = std::nullopt);
    // The SVG fitted into `target` (logical pixels), rasterised at the painter's scale and tinted.
    void draw_svg(QPainter& painter, const SvgHandle& svg, Rect target, const std::optional<Color>& tint,
                  const std::optional<Rect>& covered = std::nullopt);
    // The paragraph drawn as Paragraph::draw does, blitted from a raster made once per paragraph, colour,
    // bounds and sub-pixel offset: shaping is cached already, laying glyphs out one by one is what is left.
    // False as for draw_quad (and for a paragraph too big to keep).
    bool draw_text(QPainter& painter, const std::shared_ptr<const Paragraph>& paragraph, Rect bounds, Align align_x,
                   Align align_y, const QColor& color, const std::optional<Rect>& covered = std::nullopt);
    // Shadow, background and border of a small box from one raster of all three: one copy instead of the
    // shadow's slices and the box's. False as for draw_quad, and for a box too big for it to pay.
    bool draw_box(QPainter& painter, Rect bounds, Radius radius, const Background& background, const Border& border,
                  const Shadow& shadow, const std::optional<Rect>& covered = std::nullopt);
    void trim();
    std::size_t size() const {
        return tiles_.size() + svgs_.size() + quads_.size() + sliced_.size() + images_.size() + texts_.size() + boxes_.size();
    }

    struct TileKey {
        std::int32_t radius[4];
        std::int32_t blur_x100;
        std::int32_t offset[2];
        std::uint32_t rgba;
        std::int32_t exact_w, exact_h;  // 0 × 0: a stretchable tile
        friend bool operator==(const TileKey&, const TileKey&) = default;
    };
    struct QuadKey {
        std::int32_t w8, h8, fx8, fy8;  // device size and offset within the first pixel, in eighths
        std::int32_t radius8[4];
        std::uint8_t kind;              // 0 none, 1 colour, 2 gradient
        std::uint32_t color;
        std::int32_t angle1000;
        std::uint8_t stop_count;
        std::int32_t stop_offset1000[Gradient::MAX_STOPS];
        std::uint32_t stop_color[Gradient::MAX_STOPS];
        std::uint32_t border_color;
        std::int32_t border_w8;
        friend bool operator==(const QuadKey&, const QuadKey&) = default;
    };
    struct ImageKey {
        std::uint64_t id;
        std::int32_t src8[4];      // source rectangle in eighths of a picture pixel
        std::int32_t target8[4];   // target rectangle relative to the visible one, device eighths
        std::int32_t w8, h8, fx8, fy8;
        std::int32_t radius8[4];
        friend bool operator==(const ImageKey&, const ImageKey&) = default;
    };
    struct BoxKey {
        QuadKey quad;
        std::uint32_t shadow_color;
        std::int32_t blur100, ox8, oy8;
        friend bool operator==(const BoxKey&, const BoxKey&) = default;
    };
    struct TextKey {
        const Paragraph* paragraph;
        std::uint32_t color;
        std::int32_t w8, h8, fx64, fy64, scale1000;
        std::uint8_t align_x, align_y;
        friend bool operator==(const TextKey&, const TextKey&) = default;
    };
    struct BoxRaster {
        QImage image;
        QPoint offset;  // where the raster's corner lies from the box's first device pixel
        bool used = true;
    };
    struct TextRaster {
        QImage image;
        QPoint offset;  // where the raster's corner lies from the bounds' first device pixel
        std::shared_ptr<const Paragraph> paragraph;  // keeps the key's address from being reused
        bool used = true;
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
        QImage column_strip[3];     // the middle column above [0] and below [2] the middle row, repeated
        QImage row_strip[3];        // the middle row left [0] and right [2] of the middle column, repeated
        bool used = true;
    };
    struct Raster {
        QImage image;
        bool used = true;
    };
    // A large box of a plain colour drawn from a small raster of the same box (the same corners, border and
    // edges at the same offsets inside their pixels): its corners are copied, its middle column and row are
    // repeated along the edges, and the inside is filled with the colour. Copying the whole box blends every
    // pixel of it, most of them the same colour.
    struct SlicedQuad {
        QImage image;
        int edge = 0;              // the corners' size; column and row `edge` of the raster are repeated
        QImage column_strip[2];    // the middle column above [0] and below [1] the middle row, repeated
        QImage row_strip[2];       // the middle row left [0] and right [1] of the middle column, repeated
        bool used = true;
    };
    // draw_shadow; `skip_inside`: the pixels of the tile wholly inside the box, which are transparent, are
    // not copied.
    void paint_shadow(QPainter& painter, Rect bounds, Radius radius, const Shadow& shadow,
                      const std::optional<Rect>& covered, bool skip_inside);
    bool draw_sliced_quad(QPainter& painter, QPoint at, const QuadKey& key, float scale, int w, int h,
                          const Background& background, const Border& border, const QRect& hidden);
    struct Hash {
        std::size_t operator()(const TileKey& k) const;
        std::size_t operator()(const SvgKey& k) const;
        std::size_t operator()(const QuadKey& k) const;
        std::size_t operator()(const ImageKey& k) const;
        std::size_t operator()(const TextKey& k) const;
        std::size_t operator()(const BoxKey& k) const;
    };
    std::unordered_map<TileKey, Tile, Hash> tiles_;
    std::unordered_map<SvgKey, Raster, Hash> svgs_;
    std::unordered_map<QuadKey, Raster, Hash> quads_;
    std::unordered_map<QuadKey, SlicedQuad, Hash> sliced_;  // by the key of the small box
    std::unordered_map<ImageKey, Raster, Hash> images_;
    std::unordered_map<TextKey, TextRaster, Hash> texts_;
    std::unordered_map<BoxKey, BoxRaster, Hash> boxes_;
};

}  // namespace qm::ui
