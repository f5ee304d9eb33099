#include "ui/paint.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <vector>

#include "ui/sweep.hpp"
#include "ui/text.hpp"

namespace qm::ui {
namespace {

// Where the painter puts logical coordinates in device pixels. Shadows and SVG rasters are drawn 1:1 on
// whole device pixels; under a rotating or shearing transform (never used by the screens) they are drawn
// in logical coordinates instead.
struct DeviceSpace {
    bool simple = false;
    float scale = 1;
    float dx = 0, dy = 0;
    qreal dpr = 1;

    explicit DeviceSpace(QPainter& p) {
        QTransform t = p.deviceTransform();
        if (t.type() <= QTransform::TxScale && t.m11() > 0 && std::abs(t.m11() - t.m22()) < 1e-6) {
            simple = true;
            scale = float(t.m11());
            dx = float(t.dx());
            dy = float(t.dy());
            dpr = p.device()->devicePixelRatioF();
        }
    }
    int x(float v) const { return int(std::lround(v * scale + dx)); }
    int y(float v) const { return int(std::lround(v * scale + dy)); }

    // Runs `paint` with the painter in device pixels.
    template <class F>
    void paint(QPainter& p, F&& f) const {
        p.save();
        if (simple) p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        f();
        p.restore();
    }
};

// The fixed-point steps of the raster keys. A box, a picture and a text's bounds are kept per device size and
// offset inside the first pixel in eighths of a pixel; glyphs are placed finer, in sixty-fourths. The scale,
// a gradient's angle and its stops' offsets count in thousandths, blurs in hundredths.
constexpr int EIGHTHS = 8;
constexpr int TEXT_STEPS = 64;
constexpr int THOUSANDTHS = 1000;
constexpr int HUNDREDTHS = 100;

// Rasters above these sizes (device pixels) are not kept: painting them directly costs less than the memory.
constexpr std::int64_t MAX_RASTER_PIXELS = 2048 * 2048;  // boxes and pictures
constexpr std::int64_t MAX_TEXT_PIXELS = 1024 * 1024;
constexpr std::int64_t MAX_BOX_PIXELS = 320 * 320;  // a box with its shadow in one raster

// 2^64 / the golden ratio: spreads the bits of each value combined into a hash.
constexpr std::uint64_t GOLDEN_RATIO_64 = 0x9e3779b97f4a7c15ULL;

std::uint32_t rgba8(Color c) {
    auto q = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return q(c.r) << 24 | q(c.g) << 16 | q(c.b) << 8 | q(c.a);
}

void combine(std::size_t& seed, std::uint64_t v) { seed ^= std::hash<std::uint64_t>{}(v) + GOLDEN_RATIO_64 + (seed << 6) + (seed >> 2); }

// The length of the strips stretched edges of a shadow or a box are blitted from.
constexpr int STRIP = 256;

// Boxes of a plain colour from this size on (device pixels) are drawn in slices (PaintCache::SlicedQuad).
constexpr std::int64_t MIN_SLICED_PIXELS = 160 * 160;

// Separable Gaussian blur of an alpha plane, in place.
void gaussian_blur(std::vector<float>& plane, int w, int h, float sigma, int radius) {
    if (radius <= 0 || sigma <= 0) return;
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += kernel[std::size_t(i + radius)] = std::exp(-float(i * i) / (2 * sigma * sigma));
    for (auto& k : kernel) k /= sum;
    std::vector<float> tmp(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i) {
                int xx = x + i;
                if (xx >= 0 && xx < w) acc += plane[std::size_t(y * w + xx)] * kernel[std::size_t(i + radius)];
            }
            tmp[std::size_t(y * w + x)] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i) {
                int yy = y + i;
                if (yy >= 0 && yy < h) acc += tmp[std::size_t(yy * w + x)] * kernel[std::size_t(i + radius)];
            }
            plane[std::size_t(y * w + x)] = acc;
        }
}

// The device pixels wholly inside `covered` (logical coordinates), which a later layer paints opaquely over:
// whatever lands there is hidden, so it need not be drawn. Empty when nothing is covered, and under a
// transform that is not a plain scale (then everything is drawn).
QRect hidden_pixels(const DeviceSpace& dev, const std::optional<Rect>& covered) {
    if (!covered || !dev.simple) return {};
    const int left = int(std::ceil(covered->x * dev.scale + dev.dx));
    const int top = int(std::ceil(covered->y * dev.scale + dev.dy));
    const int right = int(std::floor(covered->right() * dev.scale + dev.dx));
    const int bottom = int(std::floor(covered->bottom() * dev.scale + dev.dy));
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// Pixels a drawing may leave out: what a later layer paints over (hidden_pixels), and where the drawing's
// own raster is known to be fully transparent. At most two rectangles, either of them empty.
struct Hidden {
    QRect first, second;
};

// Calls `part` with the pieces of `target` outside `hidden`: the whole target when they do not meet, else
// the rows above and below the hidden part and the columns beside it (up to four rectangles).
template <class F>
void outside(const QRect& target, const QRect& hidden, F&& part) {
    const QRect under = target & hidden;
    if (under.isEmpty()) {
        part(target);
        return;
    }
    const QRect pieces[4] = {
        {target.left(), target.top(), target.width(), under.top() - target.top()},
        {target.left(), under.bottom() + 1, target.width(), target.bottom() - under.bottom()},
        {target.left(), under.top(), under.left() - target.left(), under.height()},
        {under.right() + 1, under.top(), target.right() - under.right(), under.height()},
    };
    for (const QRect& piece : pieces)
        if (!piece.isEmpty()) part(piece);
}

template <class F>
void outside(const QRect& target, const Hidden& hidden, F&& part) {
    outside(target, hidden.first, [&](const QRect& piece) { outside(piece, hidden.second, part); });
}

// Copies a part of an image 1:1 at a device position, leaving out the pixels in `hidden`. Qt's raster engine
// hands the rows of a large blend to worker threads and waits for them; for the many middle-sized copies of a
// frame that hand-off costs more than the blending, so the copy goes in bands short enough to stay on this
// thread.
void blit(QPainter& p, QPoint at, const QImage& image, QRect src = {}, const Hidden& hidden = {}) {
    if (src.isNull()) src = image.rect();
    const QPoint to_source = src.topLeft() - at;
    outside(QRect(at, src.size()), hidden, [&](const QRect& piece) {
        constexpr int BAND = 90;  // Qt threads a blend from 96 rows on
        for (int y = 0; y < piece.height(); y += BAND) {
            const int rows = std::min(BAND, piece.height() - y);
            const QRect from(piece.x() + to_source.x(), piece.y() + y + to_source.y(), piece.width(), rows);
            p.drawImage(QPoint(piece.x(), piece.y() + y), image, from);
        }
    });
}

// Fills the target with a strip (one column or row of a raster repeated STRIP times) copied unscaled piece by
// piece, leaving out `hidden`; `across`: the strip runs along x.
void blit_repeated(QPainter& p, QRect target, const QImage& strip, bool across, const Hidden& hidden) {
    const int length = across ? target.width() : target.height();
    for (int done = 0; done < length; done += STRIP) {
        const int piece = std::min(STRIP, length - done);
        if (across)
            blit(p, QPoint(target.x() + done, target.y()), strip, QRect(0, 0, piece, std::min(strip.height(), target.height())), hidden);
        else
            blit(p, QPoint(target.x(), target.y() + done), strip, QRect(0, 0, std::min(strip.width(), target.width()), piece), hidden);
    }
}

QImage coverage(int w, int h, const QPainterPath& path) {
    QImage img(w, h, QImage::Format_Alpha8);
    img.fill(0);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, Qt::black);
    return img;
}

// The first device pixel of a box and its offset inside that pixel, in steps (eighths unless told).
struct Placed {
    int x0, y0, fx, fy;
};

Placed place(const DeviceSpace& dev, Rect bounds, int steps = EIGHTHS) {
    const float device_x = bounds.x * dev.scale + dev.dx, device_y = bounds.y * dev.scale + dev.dy;
    Placed p{int(std::floor(device_x)), int(std::floor(device_y)), 0, 0};
    p.fx = int(std::lround((device_x - float(p.x0)) * float(steps)));
    p.fy = int(std::lround((device_y - float(p.y0)) * float(steps)));
    if (p.fx == steps) ++p.x0, p.fx = 0;
    if (p.fy == steps) ++p.y0, p.fy = 0;
    return p;
}

PaintCache::QuadKey quad_key(float s, Placed at, Rect bounds, Radius radius, const Background& background,
                             const Border& border) {
    PaintCache::QuadKey key{};
    key.w8 = int(std::lround(bounds.width * s * EIGHTHS));
    key.h8 = int(std::lround(bounds.height * s * EIGHTHS));
    key.fx8 = at.fx;
    key.fy8 = at.fy;
    const float r[4] = {radius.top_left, radius.top_right, radius.bottom_right, radius.bottom_left};
    for (int i = 0; i < 4; ++i) key.radius8[i] = int(std::lround(r[i] * s * EIGHTHS));
    if (const auto* c = std::get_if<Color>(&background)) {
        key.kind = 1;
        key.color = rgba8(*c);
    } else if (const auto* g = std::get_if<Gradient>(&background)) {
        key.kind = 2;
        key.angle1000 = int(std::lround(g->angle * THOUSANDTHS));
        key.stop_count = g->count;
        for (std::size_t i = 0; i < g->count; ++i) {
            key.stop_offset1000[i] = int(std::lround(g->stops[i].offset * THOUSANDTHS));
            key.stop_color[i] = rgba8(g->stops[i].color);
        }
    }
    if (border.width > 0 && border.color.is_visible()) {
        key.border_color = rgba8(border.color);
        key.border_w8 = int(std::lround(border.width * s * EIGHTHS));
    }
    return key;
}

// Paints the box a quad key describes at the painter's origin (the key's offset inside the first pixel
// included), with the key's rounded measures, so every raster of one key is the same.
void paint_keyed_quad(QPainter& p, const PaintCache::QuadKey& key, float s, const Background& background, Border border) {
    p.save();
    p.translate(key.fx8 / double(EIGHTHS), key.fy8 / double(EIGHTHS));
    p.scale(s, s);
    const float k = 1 / (float(EIGHTHS) * s);
    const Rect local{0, 0, key.w8 * k, key.h8 * k};
    const Radius lr{key.radius8[0] * k, key.radius8[1] * k, key.radius8[2] * k, key.radius8[3] * k};
    if (key.border_w8 > 0) border.width = key.border_w8 * k;
    paint_quad(p, local, lr, background, border);
    p.restore();
}

}  // namespace

QPainterPath rounded_path(Rect r, Radius radius) {
    QPainterPath path;
    const float x = r.x, y = r.y, right = r.right(), bottom = r.bottom();
    const float tl = radius.top_left, tr = radius.top_right, br = radius.bottom_right, bl = radius.bottom_left;
    path.moveTo(x + tl, y);
    path.lineTo(right - tr, y);
    if (tr > 0) path.arcTo(QRectF(right - 2 * tr, y, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(right, bottom - br);
    if (br > 0) path.arcTo(QRectF(right - 2 * br, bottom - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(x + bl, bottom);
    if (bl > 0) path.arcTo(QRectF(x, bottom - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(x, y + tl);
    if (tl > 0) path.arcTo(QRectF(x, y, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QBrush background_brush(const Background& background, Rect bounds) {
    if (const auto* c = std::get_if<Color>(&background)) return QBrush(to_qcolor(*c));
    const auto* g = std::get_if<Gradient>(&background);
    if (!g || g->count == 0) return Qt::NoBrush;
    // The gradient line runs through the centre along the angle and just reaches the far corners.
    const float dir_x = std::sin(g->angle), dir_y = -std::cos(g->angle);
    const float half = std::abs(bounds.width / 2 * dir_x) + std::abs(bounds.height / 2 * dir_y);
    const Point c = bounds.center();
    QLinearGradient lg(c.x - dir_x * half, c.y - dir_y * half, c.x + dir_x * half, c.y + dir_y * half);
    for (std::size_t i = 0; i < g->count; ++i) lg.setColorAt(g->stops[i].offset, to_qcolor(g->stops[i].color));
    return QBrush(lg);
}

void paint_quad(QPainter& painter, Rect bounds, Radius radius, const Background& background, const Border& border) {
    const bool rounded = !radius.is_zero();
    QPainterPath outer;
    if (rounded) outer = rounded_path(bounds, radius);
    if (!std::holds_alternative<std::monostate>(background)) {
        QBrush brush = background_brush(background, bounds);
        if (rounded)
            painter.fillPath(outer, brush);
        else
            painter.fillRect(QRectF(bounds.x, bounds.y, bounds.width, bounds.height), brush);
    }
    if (border.width > 0 && border.color.is_visible()) {
        const float w = std::min(border.width, std::min(bounds.width, bounds.height) / 2);
        const Rect inner{bounds.x + w, bounds.y + w, bounds.width - 2 * w, bounds.height - 2 * w};
        const Radius inner_radius(std::max(0.0f, radius.top_left - w), std::max(0.0f, radius.top_right - w),
                                  std::max(0.0f, radius.bottom_right - w), std::max(0.0f, radius.bottom_left - w));
        QPainterPath ring = rounded ? outer : rounded_path(bounds, {});
        ring.addPath(rounded_path(inner, inner_radius));
        ring.setFillRule(Qt::OddEvenFill);
        painter.fillPath(ring, to_qcolor(border.color));
    }
}

bool PaintCache::draw_quad(QPainter& painter, Rect bounds, Radius radius, const Background& background,
                           const Border& border, const std::optional<Rect>& covered) {
    DeviceSpace dev(painter);
    if (!dev.simple) return false;
    const QRect hidden = hidden_pixels(dev, covered);
    const float s = dev.scale;
    const Placed at = place(dev, bounds);
    const int x0 = at.x0, y0 = at.y0;
    const QuadKey key = quad_key(s, at, bounds, radius, background, border);
    const int w = int(std::ceil((float(key.fx8) + float(key.w8)) / EIGHTHS));
    const int h = int(std::ceil((float(key.fy8) + float(key.h8)) / EIGHTHS));
    if (w <= 0 || h <= 0) return true;
    if (!std::holds_alternative<Gradient>(background) && std::int64_t(w) * h >= MIN_SLICED_PIXELS) {
        bool drawn = false;
        dev.paint(painter, [&] { drawn = draw_sliced_quad(painter, QPoint(x0, y0), key, s, w, h, background, border, hidden); });
        if (drawn) return true;
    }
    if (std::int64_t(w) * h > MAX_RASTER_PIXELS) return false;

    auto it = quads_.find(key);
    if (it == quads_.end()) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            paint_keyed_quad(p, key, s, background, border);
        }
        it = quads_.emplace(key, Raster{std::move(image), true}).first;
    }
    it->second.used = true;
    dev.paint(painter, [&] { blit(painter, QPoint(x0, y0), it->second.image, {}, {hidden}); });
    return true;
}

bool PaintCache::draw_sliced_quad(QPainter& painter, QPoint at, const QuadKey& key, float scale, int w, int h,
                                  const Background& background, const Border& border, const QRect& hidden) {
    // Past `edge` pixels from each side the box is straight: no corner reaches there, nor the border.
    const int reach8 = std::max({key.radius8[0], key.radius8[1], key.radius8[2], key.radius8[3], key.border_w8});
    const int edge = (reach8 + EIGHTHS - 1) / EIGHTHS + 2;
    // The small box is 2 × edge + 1 pixels a side, its far edges at the same offsets inside their pixels; the
    // middle column and row of this box stand for `extra_x` + 1 columns and `extra_y` + 1 rows.
    const int extra_x = w - (2 * edge + 1), extra_y = h - (2 * edge + 1);
    if (extra_x <= 0 || extra_y <= 0) return false;
    QuadKey small = key;
    small.w8 -= extra_x * EIGHTHS;
    small.h8 -= extra_y * EIGHTHS;
    auto it = sliced_.find(small);
    if (it == sliced_.end()) {
        const int side = 2 * edge + 1;
        SlicedQuad q;
        q.edge = edge;
        q.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        q.image.fill(Qt::transparent);
        {
            QPainter p(&q.image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            paint_keyed_quad(p, small, scale, background, border);
        }
        q.column_strip[0] = q.image.copy(edge, 0, 1, edge).scaled(STRIP, edge);
        q.column_strip[1] = q.image.copy(edge, edge + 1, 1, edge).scaled(STRIP, edge);
        q.row_strip[0] = q.image.copy(0, edge, edge, 1).scaled(edge, STRIP);
        q.row_strip[1] = q.image.copy(edge + 1, edge, edge, 1).scaled(edge, STRIP);
        it = sliced_.emplace(small, std::move(q)).first;
    }
    SlicedQuad& q = it->second;
    q.used = true;
    const int x = at.x(), y = at.y();
    const int far_x = x + edge + 1 + extra_x, far_y = y + edge + 1 + extra_y;  // where the far corners go
    blit(painter, {x, y}, q.image, QRect(0, 0, edge, edge), {hidden});
    blit(painter, {far_x, y}, q.image, QRect(edge + 1, 0, edge, edge), {hidden});
    blit(painter, {x, far_y}, q.image, QRect(0, edge + 1, edge, edge), {hidden});
    blit(painter, {far_x, far_y}, q.image, QRect(edge + 1, edge + 1, edge, edge), {hidden});
    blit_repeated(painter, QRect(x + edge, y, extra_x + 1, edge), q.column_strip[0], true, {hidden});
    blit_repeated(painter, QRect(x + edge, far_y, extra_x + 1, edge), q.column_strip[1], true, {hidden});
    blit_repeated(painter, QRect(x, y + edge, edge, extra_y + 1), q.row_strip[0], false, {hidden});
    blit_repeated(painter, QRect(far_x, y + edge, edge, extra_y + 1), q.row_strip[1], false, {hidden});
    if (const auto* c = std::get_if<Color>(&background); c && c->is_visible()) {
        const QColor fill = to_qcolor(*c);
        outside(QRect(x + edge, y + edge, extra_x + 1, extra_y + 1), hidden, [&](const QRect& piece) { painter.fillRect(piece, fill); });
    }
    return true;
}

void paint_image(QPainter& painter, const QImage& picture, Rect src, Rect target, Rect visible, Radius radius) {
    const float sx = src.width / target.width, sy = src.height / target.height;
    if (radius.is_zero()) {
        const QRectF from(src.x + (visible.x - target.x) * sx, src.y + (visible.y - target.y) * sy, visible.width * sx,
                          visible.height * sy);
        painter.drawImage(QRectF(visible.x, visible.y, visible.width, visible.height), picture, from);
        return;
    }
    // Rounded corners with antialiased edges: the picture is the brush of the rounded shape.
    QBrush brush(picture);
    brush.setTransform(QTransform::fromTranslate(target.x, target.y).scale(1 / sx, 1 / sy).translate(-src.x, -src.y));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(rounded_path(visible, radius));
    painter.restore();
}

bool PaintCache::draw_image(QPainter& painter, const ImageHandle& picture, Rect src, Rect target, Rect visible,
                            Radius radius, const std::optional<Rect>& covered) {
    DeviceSpace dev(painter);
    if (!dev.simple) return false;
    const float s = dev.scale;
    const Placed at = place(dev, visible);
    const int x0 = at.x0, y0 = at.y0, fx8 = at.fx, fy8 = at.fy;
    auto e8 = [](float v) { return int(std::lround(v * EIGHTHS)); };
    ImageKey key{picture.id(),
                 {e8(src.x), e8(src.y), e8(src.width), e8(src.height)},
                 {e8((target.x - visible.x) * s), e8((target.y - visible.y) * s), e8(target.width * s), e8(target.height * s)},
                 e8(visible.width * s), e8(visible.height * s), fx8, fy8,
                 {e8(radius.top_left * s), e8(radius.top_right * s), e8(radius.bottom_right * s), e8(radius.bottom_left * s)}};
    const int w = int(std::ceil((float(fx8) + float(key.w8)) / EIGHTHS)), h = int(std::ceil((float(fy8) + float(key.h8)) / EIGHTHS));
    if (w <= 0 || h <= 0) return true;
    if (std::int64_t(w) * h > MAX_RASTER_PIXELS) return false;
    auto it = images_.find(key);
    if (it == images_.end()) {
        // An opaque picture covering whole pixels is kept without alpha: it is then copied, not blended.
        const bool whole = picture.opaque() && radius.is_zero() && fx8 == 0 && fy8 == 0 && key.w8 % EIGHTHS == 0 &&
                           key.h8 % EIGHTHS == 0 && key.target8[0] <= 0 && key.target8[1] <= 0 &&
                           key.target8[0] + key.target8[2] >= key.w8 && key.target8[1] + key.target8[3] >= key.h8;
        QImage image(w, h, whole ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.translate(fx8 / double(EIGHTHS), fy8 / double(EIGHTHS));
            p.scale(s, s);
            const float k = 1 / (float(EIGHTHS) * s);
            const Rect local_visible{0, 0, key.w8 * k, key.h8 * k};
            const Rect local_target{key.target8[0] * k, key.target8[1] * k, key.target8[2] * k, key.target8[3] * k};
            const Radius lr{key.radius8[0] * k, key.radius8[1] * k, key.radius8[2] * k, key.radius8[3] * k};
            paint_image(p, picture.image(), src, local_target, local_visible, lr);
        }
        it = images_.emplace(key, Raster{std::move(image), true}).first;
    }
    it->second.used = true;
    const QRect hidden = hidden_pixels(dev, covered);
    dev.paint(painter, [&] { blit(painter, QPoint(x0, y0), it->second.image, {}, {hidden}); });
    return true;
}

bool PaintCache::draw_box(QPainter& painter, Rect bounds, Radius radius, const Background& background,
                          const Border& border, const Shadow& shadow, const std::optional<Rect>& covered) {
    DeviceSpace dev(painter);
    if (!dev.simple) return false;
    const float s = dev.scale;
    const Placed at = place(dev, bounds);
    BoxKey key{quad_key(s, at, bounds, radius, background, border), rgba8(shadow.color),
               int(std::lround(shadow.blur * s * HUNDREDTHS)), int(std::lround(shadow.offset.x * s * EIGHTHS)),
               int(std::lround(shadow.offset.y * s * EIGHTHS))};
    const int w = int(std::ceil((float(at.fx) + float(key.quad.w8)) / EIGHTHS));
    const int h = int(std::ceil((float(at.fy) + float(key.quad.h8)) / EIGHTHS));
    if (w <= 0 || h <= 0) return true;
    if (std::int64_t(w) * h > MAX_BOX_PIXELS) return false;  // a big box: the nine slices blend less
    auto it = boxes_.find(key);
    if (it == boxes_.end()) {
        const int extent = int(std::ceil(1.5f * std::max(0.0f, shadow.blur) * s)) + 2;
        const float ox = shadow.offset.x * s, oy = shadow.offset.y * s;
        const int left = extent + int(std::ceil(std::max(0.0f, -ox))), right = extent + int(std::ceil(std::max(0.0f, ox)));
        const int top = extent + int(std::ceil(std::max(0.0f, -oy))), bottom = extent + int(std::ceil(std::max(0.0f, oy)));
        QImage image(w + left + right, h + top + bottom, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.translate(left, top);
            const float k = 1 / (float(EIGHTHS) * s);
            const Rect local{key.quad.fx8 / float(EIGHTHS) / s, key.quad.fy8 / float(EIGHTHS) / s, key.quad.w8 * k, key.quad.h8 * k};
            p.save();
            p.scale(s, s);
            // Made once: the shadow is copied into it whole.
            paint_shadow(p, local, radius, shadow, std::nullopt, false);
            p.restore();
            paint_keyed_quad(p, key.quad, s, background, border);
        }
        it = boxes_.emplace(key, BoxRaster{std::move(image), QPoint(-left, -top), true}).first;
    }
    it->second.used = true;
    const QRect hidden = hidden_pixels(dev, covered);
    dev.paint(painter, [&] { blit(painter, QPoint(at.x0, at.y0) + it->second.offset, it->second.image, {}, {hidden}); });
    return true;
}

bool PaintCache::draw_text(QPainter& painter, const std::shared_ptr<const Paragraph>& paragraph, Rect bounds,
                           Align align_x, Align align_y, const QColor& color, const std::optional<Rect>& covered) {
    DeviceSpace dev(painter);
    if (!dev.simple) return false;
    const float s = dev.scale;
    // Glyphs are placed at fractions of a pixel: the offset is kept finer than for boxes.
    const Placed at = place(dev, bounds, TEXT_STEPS);
    const int x0 = at.x0, y0 = at.y0, fx64 = at.fx, fy64 = at.fy;
    TextKey key{paragraph.get(), color.rgba(), int(std::lround(bounds.width * s * EIGHTHS)), int(std::lround(bounds.height * s * EIGHTHS)),
                fx64, fy64, int(std::lround(s * THOUSANDTHS)), std::uint8_t(align_x), std::uint8_t(align_y)};
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        // Glyphs may reach past their line boxes (italics, emoji, tight line heights): a margin of one line
        // around the text keeps them whole.
        const Size size = paragraph->size();
        const float margin = std::ceil(paragraph->line_height() * s) + 2;
        const float x_free = bounds.width - size.width, y_free = bounds.height - size.height;
        const float left = std::min(0.0f, align_offset(align_x, x_free));
        const float top = std::min(0.0f, align_offset(align_y, y_free));
        const int ox = int(std::floor(left * s - margin)), oy = int(std::floor(top * s - margin));
        const int w = int(std::ceil(std::max(bounds.width, size.width) * s + 2 * margin)) + 2;
        const int h = int(std::ceil(std::max(bounds.height, size.height) * s + 2 * margin)) + 2;
        if (std::int64_t(w) * h > MAX_TEXT_PIXELS) return false;
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            p.translate(fx64 / double(TEXT_STEPS) - ox, fy64 / double(TEXT_STEPS) - oy);
            p.scale(s, s);
            paragraph->draw(p, {0, 0, key.w8 / float(EIGHTHS) / s, key.h8 / float(EIGHTHS) / s}, align_x, align_y, color);
        }
        it = texts_.emplace(key, TextRaster{std::move(image), QPoint(ox, oy), paragraph, true}).first;
    }
    it->second.used = true;
    const QRect hidden = hidden_pixels(dev, covered);
    dev.paint(painter, [&] { blit(painter, QPoint(x0, y0) + it->second.offset, it->second.image, {}, {hidden}); });
    return true;
}

void PaintCache::draw_shadow(QPainter& painter, Rect bounds, Radius radius, const Shadow& shadow,
                             const std::optional<Rect>& covered) {
    paint_shadow(painter, bounds, radius, shadow, covered, true);
}

void PaintCache::paint_shadow(QPainter& painter, Rect bounds, Radius radius, const Shadow& shadow,
                              const std::optional<Rect>& covered, bool skip_inside) {
    DeviceSpace dev(painter);
    const int x0 = dev.x(bounds.x), y0 = dev.y(bounds.y);
    const int w = dev.x(bounds.right()) - x0, h = dev.y(bounds.bottom()) - y0;
    if (w <= 0 || h <= 0 || !shadow.color.is_visible()) return;

    const float s = dev.scale;
    int r[4] = {int(std::lround(radius.top_left * s)), int(std::lround(radius.top_right * s)),
                int(std::lround(radius.bottom_right * s)), int(std::lround(radius.bottom_left * s))};
    for (auto& v : r) v = std::clamp(v, 0, std::min(w, h) / 2);
    const float blur = std::max(0.0f, shadow.blur * s);
    const int extent = blur > 0 ? int(std::ceil(1.5f * blur)) : 0;  // three sigmas, sigma = blur / 2
    const int ox = int(std::lround(shadow.offset.x * s)), oy = int(std::lround(shadow.offset.y * s));
    const int rl = std::max(r[0], r[3]), rr = std::max(r[1], r[2]);
    const int rt = std::max(r[0], r[1]), rb = std::max(r[3], r[2]);
    // The smallest shape whose middle column and row are straight in both the blurred shadow and the hole.
    const int base_w = rl + rr + 2 * extent + 2 * std::abs(ox) + 2;
    const int base_h = rt + rb + 2 * extent + 2 * std::abs(oy) + 2;
    const bool exact = w < base_w || h < base_h;

    TileKey key{{r[0], r[1], r[2], r[3]}, int(std::lround(blur * HUNDREDTHS)), {ox, oy}, rgba8(shadow.color),
                exact ? w : 0, exact ? h : 0};
    auto it = tiles_.find(key);
    if (it == tiles_.end()) {
        Tile t;
        t.base_w = exact ? w : base_w;
        t.base_h = exact ? h : base_h;
        t.left = std::min(0, ox) - extent;
        t.top = std::min(0, oy) - extent;
        t.mid_x = rl + extent + std::max(0, ox);
        t.mid_y = rt + extent + std::max(0, oy);
        const int tw = std::max(t.base_w, t.base_w + ox) + extent - t.left;
        const int th = std::max(t.base_h, t.base_h + oy) + extent - t.top;
        const Radius rad{float(r[0]), float(r[1]), float(r[2]), float(r[3])};
        QImage shape = coverage(tw, th, rounded_path({float(ox - t.left), float(oy - t.top), float(t.base_w), float(t.base_h)}, rad));
        QImage hole = coverage(tw, th, rounded_path({float(-t.left), float(-t.top), float(t.base_w), float(t.base_h)}, rad));
        std::vector<float> plane(std::size_t(tw) * std::size_t(th));
        for (int y = 0; y < th; ++y) {
            const uchar* line = shape.constScanLine(y);
            for (int x = 0; x < tw; ++x) plane[std::size_t(y * tw + x)] = line[x] / 255.0f;
        }
        gaussian_blur(plane, tw, th, blur / 2, extent);
        t.image = QImage(tw, th, QImage::Format_ARGB32_Premultiplied);
        const Color c = shadow.color;
        for (int y = 0; y < th; ++y) {
            const uchar* inside = hole.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(t.image.scanLine(y));
            for (int x = 0; x < tw; ++x) {
                float a = std::clamp(c.a * plane[std::size_t(y * tw + x)] * (1 - inside[x] / 255.0f), 0.0f, 1.0f);
                auto q = [a](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * a * 255)); };
                out[x] = qRgba(q(c.r), q(c.g), q(c.b), int(std::lround(a * 255)));
            }
        }
        if (!exact) {
            const int cm = t.mid_x - t.left, rm = t.mid_y - t.top;
            t.column_strip[0] = t.image.copy(cm, 0, 1, rm).scaled(STRIP, rm);
            t.column_strip[2] = t.image.copy(cm, rm + 1, 1, th - rm - 1).scaled(STRIP, th - rm - 1);
            t.row_strip[0] = t.image.copy(0, rm, cm, 1).scaled(cm, STRIP);
            t.row_strip[2] = t.image.copy(cm + 1, rm, tw - cm - 1, 1).scaled(tw - cm - 1, STRIP);
        }
        it = tiles_.emplace(key, std::move(t)).first;
    }
    Tile& t = it->second;
    t.used = true;
    // The tile is cut away inside the box: the pixels wholly inside its shape (a pixel in from the straight
    // part of each side) are fully transparent, and copying them would change nothing. Most of a large box's
    // edge slices lie there.
    const int rl_in = rl + 1, rr_in = rr + 1, rt_in = rt + 1, rb_in = rb + 1;
    QRect inside = QRect(x0 + rl_in, y0 + 1, w - rl_in - rr_in, h - 2);
    if (QRect across(x0 + 1, y0 + rt_in, w - 2, h - rt_in - rb_in); across.width() * across.height() > inside.width() * inside.height())
        inside = across;
    const Hidden hidden{hidden_pixels(dev, covered), dev.simple && skip_inside ? inside : QRect()};

    dev.paint(painter, [&] {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (exact) {
            blit(painter, QPoint(x0 + t.left, y0 + t.top), t.image, {}, hidden);
            return;
        }
        // Columns and rows of the tile: the part before the middle keeps its distance to the left (top)
        // edge, the middle is stretched, the part after keeps its distance to the right (bottom) edge.
        struct Span1 { int src, len, dst, dst_len; };
        const int tw = t.image.width(), th = t.image.height();
        const int cm = t.mid_x - t.left, rm = t.mid_y - t.top;
        const int x1 = x0 + w, y1 = y0 + h;
        const Span1 cols[3] = {{0, cm, x0 + t.left, cm},
                               {cm, 1, x0 + t.mid_x, w - t.base_w + 1},
                               {cm + 1, tw - cm - 1, x1 - t.base_w + t.mid_x + 1, tw - cm - 1}};
        const Span1 rows[3] = {{0, rm, y0 + t.top, rm},
                               {rm, 1, y0 + t.mid_y, h - t.base_h + 1},
                               {rm + 1, th - rm - 1, y1 - t.base_h + t.mid_y + 1, th - rm - 1}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const Span1& row = rows[r];
                const Span1& col = cols[c];
                // The middle of the tile lies inside the shape, where the shadow is cut away: nothing to draw.
                if (r == 1 && c == 1) continue;
                if (col.len <= 0 || row.len <= 0 || col.dst_len <= 0 || row.dst_len <= 0) continue;
                const QRect target(col.dst, row.dst, col.dst_len, row.dst_len);
                if (r != 1 && c != 1) {
                    blit(painter, target.topLeft(), t.image, QRect(col.src, row.src, col.len, row.len), hidden);
                    continue;
                }
                // A stretched edge repeats one column (row) of the tile: it is blitted unscaled from a strip
                // of that column repeated STRIP times, piece by piece.
                blit_repeated(painter, target, r == 1 ? t.row_strip[c] : t.column_strip[r], r != 1, hidden);
            }
    });
}

void PaintCache::draw_svg(QPainter& painter, const SvgHandle& svg, Rect target, const std::optional<Color>& tint,
                          const std::optional<Rect>& covered) {
    if (!svg) return;
    DeviceSpace dev(painter);
    const int x0 = dev.x(target.x), y0 = dev.y(target.y);
    const int w = int(std::lround(target.width * dev.scale)), h = int(std::lround(target.height * dev.scale));
    if (w <= 0 || h <= 0) return;
    SvgKey key{svg.id(), w, h, tint ? rgba8(*tint) : 0, tint.has_value()};
    auto it = svgs_.find(key);
    if (it == svgs_.end()) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            svg.renderer().render(&p, QRectF(0, 0, w, h));
            if (tint) {
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(image.rect(), to_qcolor(*tint));
            }
        }
        it = svgs_.emplace(key, Raster{std::move(image), true}).first;
    }
    it->second.used = true;
    dev.paint(painter, [&] {
        if (dev.simple)
            blit(painter, QPoint(x0, y0), it->second.image, {}, {hidden_pixels(dev, covered)});
        else
            painter.drawImage(QRectF(target.x, target.y, target.width, target.height), it->second.image);
    });
}

void PaintCache::trim() {
    sweep_unused(tiles_);
    sweep_unused(svgs_);
    sweep_unused(quads_);
    sweep_unused(sliced_);
    sweep_unused(images_);
    sweep_unused(texts_);
    sweep_unused(boxes_);
}

std::size_t PaintCache::Hash::operator()(const TileKey& k) const {
    std::size_t seed = 0;
    for (int v : k.radius) combine(seed, std::uint64_t(std::uint32_t(v)));
    combine(seed, std::uint64_t(std::uint32_t(k.blur_x100)));
    combine(seed, std::uint64_t(std::uint32_t(k.offset[0])) << 32 | std::uint32_t(k.offset[1]));
    combine(seed, k.rgba);
    combine(seed, std::uint64_t(std::uint32_t(k.exact_w)) << 32 | std::uint32_t(k.exact_h));
    return seed;
}

std::size_t PaintCache::Hash::operator()(const SvgKey& k) const {
    std::size_t seed = 0;
    combine(seed, k.id);
    combine(seed, std::uint64_t(std::uint32_t(k.w)) << 32 | std::uint32_t(k.h));
    combine(seed, std::uint64_t(k.tint) << 1 | std::uint64_t(k.tinted));
    return seed;
}

std::size_t PaintCache::Hash::operator()(const QuadKey& k) const {
    std::size_t seed = 0;
    combine(seed, std::uint64_t(std::uint32_t(k.w8)) << 32 | std::uint32_t(k.h8));
    combine(seed, std::uint64_t(std::uint32_t(k.fx8)) << 32 | std::uint32_t(k.fy8));
    for (int v : k.radius8) combine(seed, std::uint32_t(v));
    combine(seed, std::uint64_t(k.kind) << 32 | k.color);
    combine(seed, std::uint32_t(k.angle1000));
    for (std::size_t i = 0; i < k.stop_count; ++i)
        combine(seed, std::uint64_t(std::uint32_t(k.stop_offset1000[i])) << 32 | k.stop_color[i]);
    combine(seed, std::uint64_t(k.border_color) << 32 | std::uint32_t(k.border_w8));
    return seed;
}

std::size_t PaintCache::Hash::operator()(const ImageKey& k) const {
    std::size_t seed = 0;
    combine(seed, k.id);
    for (int v : k.src8) combine(seed, std::uint32_t(v));
    for (int v : k.target8) combine(seed, std::uint32_t(v));
    combine(seed, std::uint64_t(std::uint32_t(k.w8)) << 32 | std::uint32_t(k.h8));
    combine(seed, std::uint64_t(std::uint32_t(k.fx8)) << 32 | std::uint32_t(k.fy8));
    for (int v : k.radius8) combine(seed, std::uint32_t(v));
    return seed;
}

std::size_t PaintCache::Hash::operator()(const TextKey& k) const {
    std::size_t seed = 0;
    combine(seed, std::uint64_t(reinterpret_cast<std::uintptr_t>(k.paragraph)));
    combine(seed, std::uint64_t(k.color) << 16 | std::uint64_t(k.align_x) << 8 | k.align_y);
    combine(seed, std::uint64_t(std::uint32_t(k.w8)) << 32 | std::uint32_t(k.h8));
    combine(seed, std::uint64_t(std::uint32_t(k.fx64)) << 32 | std::uint32_t(k.fy64));
    combine(seed, std::uint32_t(k.scale1000));
    return seed;
}

std::size_t PaintCache::Hash::operator()(const BoxKey& k) const {
    std::size_t seed = (*this)(k.quad);
    combine(seed, std::uint64_t(k.shadow_color) << 32 | std::uint32_t(k.blur100));
    combine(seed, std::uint64_t(std::uint32_t(k.ox8)) << 32 | std::uint32_t(k.oy8));
    return seed;
}

}  // namespace qm::ui
