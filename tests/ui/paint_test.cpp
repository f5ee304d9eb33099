// Large boxes of a plain colour are drawn in slices (corners and edges from a small raster of the same box,
// the inside filled): the pixels must be those of the box painted whole, over a backdrop that shows any
// blending mistake, at any offset inside a pixel and at any scale.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <ostream>
#include <string>

#include "ui/paint.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

struct SlicedCase {
    std::string name;
    Rect bounds;  // logical pixels, inside a 700 × 500 window, on eighths of a device pixel
    Radius radius;
    Background background;
    Border border;
    float scale = 1;
};
void PrintTo(const SlicedCase& c, std::ostream* os) { *os << c.name; }
class SlicedBox : public ::testing::TestWithParam<SlicedCase> {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

// Stripes of two colours with some transparency, so that a pixel blended twice, or not at all, shows.
QImage backdrop(float scale) {
    QImage image(int(700 * scale), int(500 * scale), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x / 7 + y / 5) % 2 ? qRgba(200, 40, 90, 255) : qPremultiply(qRgba(30, 160, 220, 128)));
    image.setDevicePixelRatio(scale);
    return image;
}

TEST_P(SlicedBox, DrawsTheBoxPaintedWhole) {
    const auto& c = GetParam();
    const Radius radius = c.radius.clamped(c.bounds.size());
    QImage whole = backdrop(c.scale), sliced = backdrop(c.scale);
    {
        QPainter p(&whole);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        paint_quad(p, c.bounds, radius, c.background, c.border);
    }
    PaintCache cache;
    for (int frame = 0; frame < 2; ++frame) {  // made, then kept
        QImage target = backdrop(c.scale);
        {
            QPainter p(&target);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            ASSERT_TRUE(cache.draw_quad(p, c.bounds, radius, c.background, c.border));
        }
        sliced = target;
    }
    EXPECT_GT(cache.size(), 0u);
    // Qt's antialiasing does not give an edge quite the same coverage at another place in an image: a box kept
    // whole in a raster of its own (the small boxes' way) differs from it by as much, up to 4 levels.
    const auto d = ui::testing::compare(whole, sliced, 4);
    EXPECT_LE(d.max_channel, 4) << ui::testing::describe(d);
}

const Color kCard = Color::rgb(0.027f, 0.098f, 0.145f);
const Color kAccent = Color::rgb(0.2f, 0.6f, 0.9f);

INSTANTIATE_TEST_SUITE_P(
    Boxes, SlicedBox,
    ::testing::Values(
        SlicedCase{"opaque with a thin border", {20, 30, 600, 400}, Radius(12), kCard, {kAccent, 1, 12}},
        SlicedCase{"between pixels", {20.375f, 30.625f, 600.25f, 400.5f}, Radius(12), kCard, {kAccent, 1, 12}},
        SlicedCase{"a translucent border", {10.5f, 10.5f, 640, 420}, Radius(12), kCard, {kAccent.with_alpha(0.4f), 1, 12}},
        SlicedCase{"a translucent fill", {15, 25, 500, 300}, Radius(8), Color::rgba(0, 0.5f, 0.2f, 0.6f), {kAccent, 1, 8}},
        SlicedCase{"a border alone", {15, 25, 500, 300}, Radius(10), Background{}, {kAccent, 2, 10}},
        SlicedCase{"no border", {15.25f, 25.75f, 500, 300}, Radius(16), kCard, {}},
        SlicedCase{"a thick border and corners of their own", {30, 40, 520, 380}, Radius(0, 8, 24, 4), kCard,
                   {kAccent, 6.5f, 0}},
        SlicedCase{"square corners", {30, 40, 520, 380}, Radius(0), kCard, {kAccent, 1, 0}},
        // Device positions in whole eighths, as the kept rasters place them.
        SlicedCase{"at one and a half", {20.25f, 30.75f, 600.25f, 400.5f}, Radius(12), kCard, {kAccent, 1, 12}, 1.5f},
        SlicedCase{"at twice the size", {20, 30, 600, 400}, Radius(12), kCard, {kAccent.with_alpha(0.4f), 1, 12}, 2}));

}  // namespace
}  // namespace qm
