// Large boxes of a plain colour are drawn in slices (corners and edges from a small raster of the same box,
// the inside filled): the pixels must be those of the box painted whole, over a backdrop that shows any
// blending mistake, at any offset inside a pixel and at any scale. The same holds for the pixels the kept
// rasters leave out: those under a later opaque layer, and the cut-away inside of a shadow.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ui/paint.hpp"
#include "ui/text.hpp"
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

// A drawing told what a later layer paints opaquely over leaves those pixels out. Once the layer's box is
// painted (antialiased: a pixel partly outside the cover still shows what lies beneath), the frame must be
// exactly the one drawn whole, at any offset inside a pixel and at any scale; and something must have been
// left out.
struct CoveredCase {
    std::string name;
    std::function<void(PaintCache&, QPainter&, const std::optional<Rect>&)> draw;
    Rect cover;  // logical pixels
    float scale = 1;
};
void PrintTo(const CoveredCase& c, std::ostream* os) { *os << c.name; }
class CoveredDrawing : public ::testing::TestWithParam<CoveredCase> {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

TEST_P(CoveredDrawing, LooksAsDrawnWholeOnceTheCoverIsPainted) {
    const auto& c = GetParam();
    PaintCache cache;
    auto frame = [&](const std::optional<Rect>& covered, bool paint_cover) {
        QImage target = backdrop(c.scale);
        QPainter p(&target);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        c.draw(cache, p, covered);
        if (paint_cover) p.fillRect(QRectF(c.cover.x, c.cover.y, c.cover.width, c.cover.height), QColor(7, 25, 37));
        p.end();
        return target;
    };
    for (int round = 0; round < 2; ++round) {  // rasters made, then kept
        const QImage whole = frame(std::nullopt, true), skipping = frame(c.cover, true);
        const auto d = ui::testing::compare(whole, skipping, 0);
        EXPECT_EQ(d.max_channel, 0) << ui::testing::describe(d);
    }
    const auto left_out = ui::testing::compare(frame(std::nullopt, false), frame(c.cover, false), 0);
    EXPECT_GT(left_out.share_over, 0) << "nothing under the cover was left out";
}

const Rect kCover{120.3f, 95.6f, 300.2f, 210.7f};

CoveredCase picture_case(std::string name, Rect target, Radius radius, float scale = 1) {
    return {std::move(name),
            [=](PaintCache& cache, QPainter& p, const std::optional<Rect>& covered) {
                const Rect src{0, 0, 160, 100};
                ASSERT_TRUE(cache.draw_image(p, ui::testing::test_picture(), src, target, target, radius, covered));
            },
            kCover, scale};
}

CoveredCase quad_case(std::string name, Rect bounds, Background background, Border border, float scale = 1) {
    return {std::move(name),
            [=](PaintCache& cache, QPainter& p, const std::optional<Rect>& covered) {
                ASSERT_TRUE(cache.draw_quad(p, bounds, border.radius.clamped(bounds.size()), background, border, covered));
            },
            kCover, scale};
}

CoveredCase shadow_case(std::string name, Rect bounds, float radius, Shadow shadow, Rect cover, float scale = 1) {
    return {std::move(name),
            [=](PaintCache& cache, QPainter& p, const std::optional<Rect>& covered) {
                cache.draw_shadow(p, bounds, Radius(radius).clamped(bounds.size()), shadow, covered);
            },
            cover, scale};
}

const Shadow kDrop{Color::rgba(0, 0, 0, 0.75f), {0, 8}, 24};

INSTANTIATE_TEST_SUITE_P(
    Drawings, CoveredDrawing,
    ::testing::Values(
        picture_case("an opaque picture on whole pixels", {40, 30, 560, 400}, Radius(0)),
        picture_case("a rounded picture between pixels", {40.4f, 30.7f, 560.5f, 400.2f}, Radius(14)),
        picture_case("a picture at one and a half", {40, 30, 560, 400}, Radius(0), 1.5f),
        quad_case("a large plain box", {60, 50, 500, 380}, kCard, {kAccent, 1, 12}),
        quad_case("a large plain box at twice the size", {60.25f, 50.5f, 500, 380}, kCard.with_alpha(0.7f), {kAccent, 1, 12}, 2),
        quad_case("a gradient box", {60.5f, 50.25f, 500, 380},
                  Gradient::vertical({{0, Color::rgba(0.04f, 0.1f, 0.17f, 0.76f)}, {1, Color::rgba(0.015f, 0.05f, 0.065f, 0.87f)}}),
                  {kAccent, 1, 16}),
        shadow_case("the shadow of a large box", {60, 50, 300, 200}, 12, kDrop, {150.5f, 40.5f, 400, 300}),
        shadow_case("the shadow of a small box", {200, 150, 40, 30}, 6, kDrop, {190.2f, 120.8f, 60, 60}),
        shadow_case("a shadow at one and a half", {60.5f, 50.25f, 300, 200}, 12, kDrop, {150.5f, 40.5f, 400, 300}, 1.5f),
        CoveredCase{"a small box with its shadow",
                    [](PaintCache& cache, QPainter& p, const std::optional<Rect>& covered) {
                        const Rect bounds{100, 80, 160, 120};
                        ASSERT_TRUE(cache.draw_box(p, bounds, Radius(10), kCard, {kAccent, 1, 10}, kDrop, covered));
                    },
                    kCover},
        CoveredCase{"a text",
                    [](PaintCache& cache, QPainter& p, const std::optional<Rect>& covered) {
                        TextNode text;
                        text.content = "Журнал отладки клиента — the covered part of a long line of text";
                        text.size = 22;
                        static const auto paragraph = std::make_shared<const Paragraph>(text, 420.0f);
                        ASSERT_TRUE(cache.draw_text(p, paragraph, {80.3f, 120.45f, 420, 200}, Align::Start, Align::Start,
                                                    QColor(230, 240, 250), covered));
                    },
                    kCover},
        CoveredCase{"an icon",
                    [](PaintCache& cache, QPainter& p, const std::optional<Rect>& covered) {
                        cache.draw_svg(p, ui::testing::test_icon(), {100, 80, 200, 200}, Color::rgb(0.9f, 0.5f, 0.1f), covered);
                    },
                    kCover, 1.5f}));

// The inside of a box's shadow, where the shadow is cut away, is not copied at all: the shadow must come out as
// copied whole from the raster of a small box with no fill of its own, which is made once with all of it.
struct ShadowCase {
    std::string name;
    Rect bounds;
    Radius radius;
    Shadow shadow;
    float scale = 1;
};
void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }
class ShadowInside : public ::testing::TestWithParam<ShadowCase> {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

TEST_P(ShadowInside, LooksAsTheShadowCopiedWhole) {
    const auto& c = GetParam();
    const Radius radius = c.radius.clamped(c.bounds.size());
    PaintCache cache;
    QImage copied = backdrop(c.scale), sliced = backdrop(c.scale);
    {
        QPainter p(&copied);
        ASSERT_TRUE(cache.draw_box(p, c.bounds, radius, Background{}, Border{}, c.shadow));
    }
    {
        QPainter p(&sliced);
        cache.draw_shadow(p, c.bounds, radius, c.shadow);
    }
    const auto d = ui::testing::compare(copied, sliced, 0);
    EXPECT_EQ(d.max_channel, 0) << ui::testing::describe(d);
}

INSTANTIATE_TEST_SUITE_P(
    Shadows, ShadowInside,
    ::testing::Values(ShadowCase{"a card's drop", {60, 50, 280, 240}, Radius(12), {Color::rgba(0, 0, 0, 0.75f), {0, 8}, 24}},
                      ShadowCase{"corners of their own and an offset up and left", {80, 70, 300, 260}, Radius(0, 8, 24, 4),
                                 {Color::rgba(0.1f, 0.5f, 0.9f, 0.6f), {-6, -3}, 14}},
                      ShadowCase{"square corners, no blur", {50, 60, 250, 200}, Radius(0), {Color::rgba(0, 0, 0, 0.5f), {4, 4}, 0}},
                      ShadowCase{"a box smaller than the tile", {100, 100, 40, 30}, Radius(6), {Color::rgba(0, 0, 0, 0.5f), {0, 4}, 20}},
                      ShadowCase{"at twice the size", {60, 50, 150, 120}, Radius(12), {Color::rgba(0, 0, 0, 0.75f), {0, 8}, 24}, 2}));

}  // namespace
}  // namespace qm
