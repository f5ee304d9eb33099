/*
 * Draws widget trees off screen and checks the result by pixels, by layout bounds, by cache sizes
 * or against a stored picture. Most tests follow one path: build an Element, pass it to a
 * Renderer, convert the image to unpremultiplied ARGB and probe chosen points. Tables of named
 * cases feed the parameterised tests, whose suites make sure the application exists before the
 * first rendering. The renderer's caches are the state that matters between frames, so some tests
 * draw twice with one renderer on purpose. Scrolling goes through an Interface, which takes
 * events, and the last tests check the embedded fonts without drawing.
 */
#include <QBuffer>
#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <vector>
#include <gtest/gtest.h>

#include "support/support.hpp"
#include "ui/fonts.hpp"
#include "ui/interface.hpp"
#include "ui/paint.hpp"
#include "ui/render.hpp"
#include "ui/text.hpp"
#include "ui/widget.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;
using ui::testing::ensure_app;

// Each channel is 0 or 1, which maps to exactly 0 or 255, so these colours can be compared with a
// tolerance of 0.
constexpr Color RED = Color::rgb(1, 0, 0);
constexpr Color GREEN = Color::rgb(0, 1, 0);
constexpr Color BLUE = Color::rgb(0, 0, 1);

// Encodes to memory so that two images can be compared as a whole, size and pixels, with one
// equality check.
QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Unpremultiplied pixels, for reading colours back.
QImage straight(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Adding 0.5 before the cut rounds to the nearest byte: 0.5 becomes 128. Alpha is compared too, so
// a half-transparent red does not pass for RED.
bool close_to(QRgb p, Color c, int tolerance = 3) {
    return std::abs(qRed(p) - int(c.r * 255 + 0.5f)) <= tolerance && std::abs(qGreen(p) - int(c.g * 255 + 0.5f)) <= tolerance &&
           std::abs(qBlue(p) - int(c.b * 255 + 0.5f)) <= tolerance && std::abs(qAlpha(p) - int(c.a * 255 + 0.5f)) <= tolerance;
}

std::string str(QRgb p) {
    return "rgba(" + std::to_string(qRed(p)) + ", " + std::to_string(qGreen(p)) + ", " + std::to_string(qBlue(p)) + ", " +
           std::to_string(qAlpha(p)) + ")";
}

// Leaves the text colour unset, so a container styled this way passes its parent's text colour on.
ContainerStyle fill_style(Background bg, Border border = {}, Shadow shadow = {}) {
    return {.text_color = std::nullopt, .background = bg, .border = border, .shadow = shadow};
}

class Render : public ::testing::Test {
protected:
    // Runs before the first fixture object is made, so the application exists by the time the
    // renderer member is constructed.
    static void SetUpTestSuite() { ensure_app(); }
    // Each test gets a new fixture object, and with it a renderer whose caches no other test has
    // filled.
    Renderer renderer;
};

const std::string GOLDEN = std::string(QM_TEST_DATA) + "/primitives.png";

TEST_F(Render, PrimitivesSheetIsByteIdenticalBetweenRenders) {
    // A second renderer that has drawn nothing yet, so equal bytes cannot come from shared
    // per-renderer state.
    Renderer other;
    QImage a = renderer.render(ui::testing::primitives_sheet(), ui::testing::SHEET_SIZE);
    QImage b = other.render(ui::testing::primitives_sheet(), ui::testing::SHEET_SIZE);
    // A warm renderer (every cache filled) draws the same bytes as a cold one.
    QImage c = renderer.render(ui::testing::primitives_sheet(), ui::testing::SHEET_SIZE);
    EXPECT_EQ(png_bytes(a), png_bytes(b));
    EXPECT_EQ(png_bytes(a), png_bytes(c));
    // Left in the build directory for a person to look at; no check here reads it back.
    a.save(QString::fromStdString(std::string(QM_BINARY_DIR) + "/primitives.png"));
}

TEST_F(Render, PrimitivesSheetMatchesTheGoldenImage) {
    QImage now = renderer.render(ui::testing::primitives_sheet(), ui::testing::SHEET_SIZE);
    // Saved before any check, so the actual picture is on disk even when the golden one is missing
    // or differs.
    now.save(QString::fromStdString(test::actual_of(GOLDEN).string()));
    QImage golden(QString::fromStdString(GOLDEN));
    ASSERT_FALSE(golden.isNull()) << GOLDEN << " is missing: render it with scripts/refresh-goldens ui and look at it";
    // Another FreeType or Qt build may place a glyph edge differently: a few pixels may differ, not shapes.
    ui::testing::expect_similar(now, golden, 40, 0.5, 0.002);
}

// The shadow holds colour, offset and blur. Every case has a downward offset, which the probe
// below the box relies on.
struct ShadowCase {
    std::string name;
    Size box;
    Radius radius;
    Shadow shadow;
};
// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }
class ShadowOutside : public ::testing::TestWithParam<ShadowCase> {
protected:
    static void SetUpTestSuite() { ensure_app(); }
};

// A translucent box over white, with and without its shadow: inside the shape the two renders agree to the
// byte; just beyond the shape, on the side the shadow falls, the shadow darkens the backdrop.
TEST_P(ShadowOutside, LeavesTheTranslucentInteriorAlone) {
    const auto& c = GetParam();
    // Leaves 50 px of backdrop on each side of the centred box, room for the shadow to fall on.
    const Size window{c.box.width + 100, c.box.height + 100};
    // Builds the same tree each time with only the shadow changed, so any difference between two
    // renders comes from the shadow.
    auto scene = [&](Shadow shadow) {
        Element card = ui::container(ui::space())
                           .width(c.box.width)
                           .height(c.box.height)
                           .style(fill_style(Color::rgba(0, 0, 0.5f, 0.4f), {.radius = c.radius}, shadow));
        return ui::stack({ui::container(ui::space()).width(Fill).height(Fill).style(fill_style(Color::white())),
                          ui::container(std::move(card)).center()});
    };
    Renderer renderer;
    QImage with = straight(renderer.render(scene(c.shadow), window));
    QImage without = straight(renderer.render(scene({}), window));
    // Repeats the centring in numbers: a 100 × 60 box in a 200 × 160 window starts at (50, 50).
    const Rect box{(window.width - c.box.width) / 2, (window.height - c.box.height) / 2, c.box.width, c.box.height};
    // Drawn in by one pixel on each side, because pixels on the antialiased edge mix in the
    // backdrop and may rightly differ.
    const QPainterPath inside = rounded_path({box.x + 1, box.y + 1, box.width - 2, box.height - 2},
                                             c.radius.clamped(box.size()));
    int compared = 0;
    for (int y = 0; y < int(window.height); ++y)
        for (int x = 0; x < int(window.width); ++x) {
            QRectF px(x, y, 1, 1);
            // The whole pixel square has to lie inside the path; a pixel merely touched by the
            // curve is skipped.
            if (!inside.contains(px)) continue;
            ++compared;
            ASSERT_EQ(with.pixel(x, y), without.pixel(x, y)) << "at " << x << ", " << y;
        }
    // Without this a path that contains no pixel would let the comparison pass having compared
    // nothing.
    EXPECT_GT(compared, 0);
    // Below the box, where the offset shadow falls.
    const int bx = int(box.center().x), by = int(box.bottom() + std::max(1.0f, c.shadow.offset.y / 2));
    EXPECT_LT(qRed(with.pixel(bx, by)), 250) << str(with.pixel(bx, by));
    // The same spot is pure white without the shadow, so the darkening above can only be the
    // shadow's.
    EXPECT_EQ(without.pixel(bx, by), qRgba(255, 255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShadowOutside,
    ::testing::Values(
        ShadowCase{"square corners", {100, 60}, 0, {Color::black().with_alpha(0.3f), {0, 4}, 12}},
        ShadowCase{"card radius 20, blur 24", {100, 60}, 20, {Color::black().with_alpha(0.5f), {0, 8}, 24}},
        ShadowCase{"radius past half the side", {100, 60}, 100, {Color::black().with_alpha(0.5f), {0, 6}, 20}},
        ShadowCase{"per-corner radii, hard shadow", {100, 60}, {11, 0, 0, 11}, {Color::black(), {6, 6}, 0}},
        ShadowCase{"a box smaller than its blur", {16, 16}, 4, {Color::black().with_alpha(0.6f), {0, 4}, 12}},
        ShadowCase{"a big box, drawn in slices", {420, 360}, 16, {Color::black().with_alpha(0.4f), {0, 4}, 14}},
        ShadowCase{"at a fractional position", {100.5f, 60.25f}, 12, {Color::black().with_alpha(0.5f), {0, 4}, 12}}));

TEST_F(Render, BorderIsDrawnInsideTheBounds) {
    Element tree = ui::container(ui::container(ui::space()).width(20).height(20).style(fill_style({}, {RED, 2, 0})))
                       .padding(10);
    QImage img = straight(renderer.render(tree, {40, 40}));
    // The 20 px box after 10 px of padding covers columns 10 to 29, so a 2 px border drawn inside
    // takes 10, 11 and 28, 29.
    for (int x : {10, 11, 28, 29}) EXPECT_TRUE(close_to(img.pixel(x, 20), RED, 0)) << x << ": " << str(img.pixel(x, 20));
    // Columns 9 and 30 lie just outside the box, 12 and 27 just inside the border. With no
    // background all four stay transparent.
    for (int x : {9, 12, 27, 30}) EXPECT_EQ(qAlpha(img.pixel(x, 20)), 0) << x << ": " << str(img.pixel(x, 20));
}

TEST_F(Render, VerticalGradientRunsFromTopToBottom) {
    Element tree = ui::container(ui::space()).width(40).height(100).style(
        fill_style(Gradient::vertical({{0, RED}, {1, BLUE}})));
    QImage img = straight(renderer.render(tree, {40, 100}));
    // The centre of the first row is already half a pixel into the gradient, so red is slightly
    // below 255 and needs some tolerance.
    EXPECT_TRUE(close_to(img.pixel(20, 0), RED, 4)) << str(img.pixel(20, 0));
    EXPECT_TRUE(close_to(img.pixel(20, 99), BLUE, 4)) << str(img.pixel(20, 99));
    // The centre of row 50 lies at 50.5 of 100, which leaves red at about 255 × 0.495 = 126.
    EXPECT_NEAR(qRed(img.pixel(20, 50)), 127, 4);
    // Both ends of one row agree, so the colour changes along the height only.
    EXPECT_EQ(img.pixel(0, 30), img.pixel(39, 30));
}

// Counts the pixels of a colour: a big bold glyph has many fully covered pixels of exactly its colour.
int pixels_of(const QImage& img, Color c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += close_to(img.pixel(x, y), c, 2);
    return n;
}

// wrap receives the large bold glyph and puts it inside the parents under test; expected is the
// colour the glyph must end up with.
struct ColourCase {
    std::string name;
    std::function<Element(Element glyph)> wrap;
    Color expected;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
class TextColour : public ::testing::TestWithParam<ColourCase> {
protected:
    static void SetUpTestSuite() { ensure_app(); }
};

TEST_P(TextColour, ComesFromTheNearestStyledParent) {
    Renderer renderer;
    // The outer container supplies only padding and a black backdrop. It sets no text colour, so
    // it takes no part in the inheritance being tested.
    Element tree = ui::container(GetParam().wrap(ui::text("Ш").size(40).weight(Weight::Black)))
                       .padding(4)
                       .style(fill_style(Color::black()));
    QImage img = straight(renderer.render(tree, {80, 80}));
    // Asks for a number of pixels rather than one position, so the test does not depend on where
    // the glyph lands.
    EXPECT_GT(pixels_of(img, GetParam().expected), 20);
}

ContainerStyle colour_only(Color c) { return {.text_color = c}; }

INSTANTIATE_TEST_SUITE_P(
    Inheritance, TextColour,
    ::testing::Values(
        ColourCase{"the theme's text colour at the root", [](Element e) { return e; }, Theme::dark().text},
        ColourCase{"a container's text colour", [](Element e) { return Element(ui::container(e).style(colour_only(RED))); }, RED},
        ColourCase{"the nearest styled container wins",
                   [](Element e) {
                       // The glyph sits in the GREEN container, which sits in the RED one; the
                       // closer of the two decides.
                       return Element(ui::container(ui::container(e).style(colour_only(GREEN))).style(colour_only(RED)));
                   },
                   GREEN},
        ColourCase{"a container without a text colour passes its parent's on",
                   [](Element e) {
                       // The container in between has a style but no text colour, so RED has to
                       // pass through it.
                       return Element(ui::container(ui::container(e).style(fill_style(Color::black()))).style(colour_only(RED)));
                   },
                   RED},
        ColourCase{"a button's label colour",
                   [](Element e) {
                       return Element(ui::container(ui::button(e)
                                                        .style([](const Theme&, ButtonStatus) {
                                                            // The status is ignored, so the label is BLUE
                                                            // whatever state the button is in.
                                                            return ButtonStyle{.background = Color::black(), .text_color = BLUE};
                                                        })
                                                        .on_press(1))
                                          .style(colour_only(RED)));
                   },
                   BLUE},
        ColourCase{"the text's own colour beats every parent",
                   [](Element) {
                       // Builds its own glyph instead of the one passed in, since the colour has
                       // to be set on the text itself.
                       return Element(ui::container(ui::text("Ш").size(40).weight(Weight::Black).color(GREEN))
                                          .style(colour_only(RED)));
                   },
                   GREEN}));

// An absent cursor means that no pointer position is given to the renderer; has_message decides
// whether the button is enabled.
struct StatusCase {
    std::string name;
    bool has_message;
    std::optional<Point> cursor;
    Color expected;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
class ButtonLook : public ::testing::TestWithParam<StatusCase> {
protected:
    static void SetUpTestSuite() { ensure_app(); }
};

TEST_P(ButtonLook, FollowsItsStatus) {
    const auto& c = GetParam();
    // Gives each status its own colour, so one pixel tells which status was used. No case expects
    // the white of Pressed, so a button taken for pressed would fail them all.
    auto style = [](const Theme&, ButtonStatus s) {
        Color bg = s == ButtonStatus::Active    ? RED
                   : s == ButtonStatus::Hovered ? GREEN
                   : s == ButtonStatus::Pressed ? Color::white()
                                                : BLUE;
        return ButtonStyle{.background = bg};
    };
    // Without a message the button counts as disabled. The value 7 is never looked at, as nothing
    // is clicked here.
    Element tree = ui::button(ui::space(40, 20)).style(style).on_press_maybe(c.has_message ? std::optional<Message>(7) : std::nullopt);
    Renderer renderer;
    QImage img = straight(renderer.render(tree, {100, 50}, 1, {.cursor = c.cursor}));
    // This point lies within the 40 × 20 content even before padding is added, and the empty space
    // lets the background show through.
    EXPECT_TRUE(close_to(img.pixel(30, 15), c.expected, 0)) << str(img.pixel(30, 15));
}

INSTANTIATE_TEST_SUITE_P(States, ButtonLook,
                         ::testing::Values(StatusCase{"active", true, std::nullopt, RED},
                                           StatusCase{"hovered", true, Point{5, 5}, GREEN},
                                           StatusCase{"cursor elsewhere", true, Point{80, 40}, RED},
                                           StatusCase{"no message: disabled", false, std::nullopt, BLUE},
                                           StatusCase{"disabled even under the cursor", false, Point{5, 5}, BLUE}));

// The crop is given in the picture's own pixels, the probe in pixels of the 100 × 100 output.
struct FitCase {
    std::string name;
    ContentFit fit;
    std::optional<Rect> crop;
    Point probe;
    std::optional<Color> expected;  // absent: nothing drawn there
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
class PictureFit : public ::testing::TestWithParam<FitCase> {
protected:
    static void SetUpTestSuite() { ensure_app(); }
};

// The test picture: red, green, blue and yellow quadrants of 80 × 50 around a white circle of radius 28.
TEST_P(PictureFit, ShowsTheRightPartOfThePicture) {
    const auto& c = GetParam();
    // The picture is 160 × 100. Contain scales it by 0.625 to 100 × 62.5 and leaves bands of 18.75
    // px above and below. Cover keeps scale 1 and cuts 30 px from each side, so output (2, 20)
    // shows picture point (32, 20), in the red quadrant.
    auto img = ui::image(ui::testing::test_picture()).width(100).height(100).fit(c.fit);
    // The crop from (10, 5) to (50, 35) lies within the red quadrant and clear of the circle: its
    // nearest corner is about 33.5 px from the centre, against a radius of 28.
    if (c.crop) img.crop(*c.crop);
    Renderer renderer;
    QImage out = straight(renderer.render(std::move(img), {100, 100}));
    QRgb p = out.pixel(int(c.probe.x), int(c.probe.y));
    if (!c.expected) {
        EXPECT_EQ(qAlpha(p), 0) << str(p);
    } else {
        EXPECT_TRUE(close_to(p, *c.expected, 6)) << str(p);
    }
}

// The quadrant colours the probes are compared with, with a tolerance of 6 a channel to allow for
// scaling.
const Color Q_RED = Color::from_rgb8(220, 60, 60), Q_GREEN = Color::from_rgb8(60, 180, 90);
const Color Q_BLUE = Color::from_rgb8(60, 100, 220);

INSTANTIATE_TEST_SUITE_P(
    Fits, PictureFit,
    ::testing::Values(FitCase{"contain leaves bands above and below", ContentFit::Contain, {}, {50, 5}, {}},
                      FitCase{"contain shows the whole width", ContentFit::Contain, {}, {4, 30}, Q_RED},
                      FitCase{"cover cuts the sides: the left edge is a red quadrant", ContentFit::Cover, {}, {2, 20}, Q_RED},
                      FitCase{"cover cuts the sides: the right edge is a green quadrant", ContentFit::Cover, {}, {97, 20}, Q_GREEN},
                      FitCase{"fill stretches: the bottom-left is blue", ContentFit::Fill, {}, {10, 90}, Q_BLUE},
                      FitCase{"a crop of the red quadrant fills the box with red", ContentFit::Fill,
                              Rect{10, 5, 40, 30}, {95, 95}, Q_RED}));

TEST_F(Render, RoundedPictureCornersAreCut) {
    QImage out = straight(renderer.render(
        ui::image(ui::testing::test_picture()).width(100).height(80).fit(ContentFit::Cover).radius(16), {100, 80}));
    // The corner arc has its centre at (16, 16) and a radius of 16. The middle of pixel (1, 1) is
    // about 20.5 px away from it, so it falls outside the rounded shape.
    EXPECT_EQ(qAlpha(out.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(out.pixel(98, 78)), 0);
    // The arc's own centre is well inside the shape and must stay fully opaque.
    EXPECT_EQ(qAlpha(out.pixel(16, 16)), 255);
}

TEST_F(Render, TintedSvgTakesTheTintEverywhere) {
    QImage out = straight(renderer.render(ui::svg(ui::testing::test_icon()).width(48).height(48).tint(RED), {48, 48}));
    int painted = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            QRgb p = out.pixel(x, y);
            // Faint edge pixels are left out, because turning premultiplied values back into
            // straight ones loses precision at low alpha.
            if (qAlpha(p) < 128) continue;
            ++painted;
            ASSERT_TRUE(qRed(p) >= 250 && qGreen(p) <= 3 && qBlue(p) <= 3) << str(p);
        }
    // Shows that the loop judged a real drawing and not an empty image.
    EXPECT_GT(painted, 100);
}

TEST_F(Render, CachesKeepOnlyWhatTheLastFrameUsed) {
    // Makes a column with one text element for each word, so the number of words is the number of
    // cache entries to expect.
    auto texts = [](std::vector<std::string> words) {
        std::vector<Element> items;
        for (auto& w : words) items.push_back(ui::text(w));
        return Element(ui::column(std::move(items)));
    };
    (void)renderer.render(texts({"один", "два", "три"}), {200, 200});
    EXPECT_EQ(renderer.text_cache().size(), 3u);
    (void)renderer.render(texts({"один", "два", "три"}), {200, 200});
    // The same words in a second frame must find their entries again instead of adding new ones.
    EXPECT_EQ(renderer.text_cache().size(), 3u);
    (void)renderer.render(texts({"четыре"}), {200, 200});
    // One word is left in use, so the three entries of the earlier frames must be gone.
    EXPECT_EQ(renderer.text_cache().size(), 1u);
}

struct RelookCase {
    std::string name;
    // Builds the same element each time with only the given colour changed, so a cache key that
    // left the colour out would bring back the old picture.
    std::function<Element(Color)> build;
};
void PrintTo(const RelookCase& c, std::ostream* os) { *os << c.name; }
class Relook : public ::testing::TestWithParam<RelookCase> {
protected:
    static void SetUpTestSuite() { ensure_app(); }
};

// One renderer draws the same element in red, then in green: no cached raster of the red one may come back.
TEST_P(Relook, ShowsTheNewColourAtOnce) {
    Renderer renderer;
    // Size, padding and backdrop stay the same between calls, which gives a stale cache entry
    // every chance to match.
    auto frame = [&](Color c) {
        return straight(renderer.render(
            ui::container(GetParam().build(c)).padding(10).style(fill_style(Color::black())), {120, 80}));
    };
    QImage red = frame(RED);
    QImage green = frame(GREEN);
    // Proves that RED was drawn in the first place; otherwise finding none of it in the second
    // frame would mean nothing.
    EXPECT_GT(pixels_of(red, RED), 20);
    EXPECT_GT(pixels_of(green, GREEN), 20);
    // Even a single leftover RED pixel means that part of the first frame was reused.
    EXPECT_EQ(pixels_of(green, RED), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Caches, Relook,
    ::testing::Values(
        RelookCase{"text colour", [](Color c) { return Element(ui::text("Ш").size(40).weight(Weight::Black).color(c)); }},
        RelookCase{"rounded background",
                   [](Color c) { return Element(ui::container(ui::space(60, 40)).style(fill_style(c, {.radius = 8}))); }},
        RelookCase{"border", [](Color c) { return Element(ui::container(ui::space(60, 40)).style(fill_style({}, {c, 4, 6}))); }},
        RelookCase{"shadowed box",
                   [](Color c) {
                       // The half-transparent white shadow over black gives greys, which count
                       // neither as RED nor as GREEN.
                       return Element(ui::container(ui::space(60, 40))
                                          .style(fill_style(c, {.radius = 8}, {Color::white().with_alpha(0.5f), {0, 4}, 8})));
                   }},
        RelookCase{"svg tint", [](Color c) { return Element(ui::svg(ui::testing::test_icon()).width(48).height(48).tint(c)); }}));

// A widget of our own: a bar that fills its width, 20 high, with a marker child laid out and drawn by it.
class Bar : public Widget {
public:
    // Fill takes the width the parent has left, while the height is fixed at 20.
    Sizing sizing() const override { return {Fill, 20}; }
    // Positions are given from the widget's own origin, here (0, 0). In the finished tree they
    // include the parent's offset, so a marker placed at 80 in a bar that starts at 40 ends up at
    // 120.
    LayoutNode layout(const Limits& limits, LayoutContext&) const override {
        LayoutNode n;
        Size size = limits.resolve(sizing(), {0, 0});
        n.bounds = {0, 0, size.width, size.height};
        LayoutNode marker;
        marker.bounds = {size.width / 2, 5, 10, 10};
        // draw() reads children[0], so the marker has to be added here even though no separate
        // widget stands behind it.
        n.children.push_back(marker);
        return n;
    }
    // Uses the bounds as they come in the node, already moved to their final place. The marker is
    // painted second so that it lies on top of the bar.
    void draw(DrawContext& ctx, const LayoutNode& node) const override {
        ctx.fill_quad(node.bounds, RED, {});
        ctx.fill_quad(node.children[0].bounds, GREEN, {});
    }
};

TEST_F(Render, WidgetOfOurOwnLaysOutAndDrawsItself) {
    Element tree = ui::row({ui::space(40, 10), ui::widget(std::make_shared<Bar>())});
    LayoutNode root = renderer.layout(tree, {200, 100});
    const LayoutNode& bar = root.children[1];
    // The row is 200 wide and the space takes 40, which leaves 160 for the bar, starting at 40.
    EXPECT_EQ(bar.bounds, (Rect{40, 0, 160, 20}));
    ASSERT_EQ(bar.children.size(), 1u);
    EXPECT_EQ(bar.children[0].bounds, (Rect{120, 5, 10, 10}));
    QImage img = straight(renderer.render(tree, {200, 100}));
    EXPECT_TRUE(close_to(img.pixel(60, 10), RED, 0)) << str(img.pixel(60, 10));
    EXPECT_TRUE(close_to(img.pixel(125, 10), GREEN, 0)) << str(img.pixel(125, 10));
    // Column 20 lies in the leading space, which paints nothing.
    EXPECT_EQ(qAlpha(img.pixel(20, 10)), 0);
}

// A row of a long list that notes when it is drawn.
class CountedRow : public Widget {
public:
    // All rows share one list with the test, so the order and number of draw calls can be read
    // after rendering.
    CountedRow(int index, std::shared_ptr<std::vector<int>> drawn) : index_(index), drawn_(std::move(drawn)) {}
    Sizing sizing() const override { return {Fill, 20}; }
    LayoutNode layout(const Limits& limits, LayoutContext&) const override {
        LayoutNode n;
        const Size size = limits.resolve(sizing(), {0, 0});
        n.bounds = {0, 0, size.width, size.height};
        return n;
    }
    void draw(DrawContext& ctx, const LayoutNode& node) const override {
        // draw() is const, but the list is reached through a pointer and can still grow.
        drawn_->push_back(index_);
        // Alternating colours let one pixel tell an odd row from an even one.
        ctx.fill_quad(node.bounds, index_ % 2 ? RED : GREEN, {});
    }

private:
    int index_;
    std::shared_ptr<std::vector<int>> drawn_;
};

struct CullCase {
    const char* name;
    float scrolled;  // pixels down the list
    // Both ends are included, and a row that shows only in part counts as visible.
    int first_visible, last_visible;
};
void PrintTo(const CullCase& c, std::ostream* os) { *os << c.name; }

class Culling : public ::testing::TestWithParam<CullCase> {
protected:
    static void SetUpTestSuite() { ensure_app(); }
};

// A hundred rows of 20 px in a 100-px viewport: the rows that show are drawn, and the ones scrolled far away
// are not visited at all.
TEST_P(Culling, DrawsTheRowsInsideTheViewportAndSkipsTheRest) {
    const CullCase& c = GetParam();
    auto drawn = std::make_shared<std::vector<int>>();
    std::vector<Element> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(ui::widget(std::make_shared<CountedRow>(i, drawn)));
    // An Interface rather than a bare Renderer, because the scroll position set by the wheel event
    // has to last until the next render.
    Interface ui;
    // A hundred rows of 20 px make 2000 px of content, so a viewport of 100 px can be scrolled by
    // at most 1900, which is the last case.
    ui.rebuild(ui::scrollable(ui::column(std::move(rows)).width(Fill)).width(Fill).height(100), {200, 100});
    // A negative y moves down the list. The pointer is placed inside the viewport so that the
    // scrollable receives the event.
    if (c.scrolled > 0) (void)ui.on_event(WheelScrolled{{50, 50}, {0, -c.scrolled}, true}, nullptr);
    // Drops anything noted so far, so that only the render below is counted.
    drawn->clear();
    QImage img = straight(ui.render());

    for (int i = c.first_visible; i <= c.last_visible; ++i)
        EXPECT_NE(std::find(drawn->begin(), drawn->end(), i), drawn->end()) << "row " << i << " shows but was not drawn";
    // At most six rows show at once; the limit leaves room for a few drawn just beyond the edges
    // but not for the whole list.
    EXPECT_LE(drawn->size(), 15u) << "rows far outside the viewport were drawn";
    // The viewport shows the rows at their places: the first visible row's colour at the top.
    const float top = float(c.first_visible) * 20 - c.scrolled;
    EXPECT_TRUE(close_to(img.pixel(50, int(top) + 10), c.first_visible % 2 ? RED : GREEN, 0)) << str(img.pixel(50, int(top) + 10));
}

INSTANTIATE_TEST_SUITE_P(Render, Culling,
                         ::testing::Values(CullCase{"at the start", 0, 0, 4}, CullCase{"in the middle", 1010, 50, 55},
                                           CullCase{"at the end", 1900, 95, 99}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in test
                             // names, so the spaces have to go.
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// A box just below the viewport's edge, whose shadow reaches up into it: the shadow still shows, though the
// box itself is outside the clip.
TEST_F(Render, AShadowReachingIntoTheViewportIsDrawnThoughItsBoxIsOutside) {
    // The box starts at y = 100, right where the viewport ends. Moved up by 8, its shadow starts
    // around y = 92 before blurring, so row 97 must show it.
    const Shadow up{Color::rgb(0, 0, 1), {0, -8}, 16};
    auto content = ui::column({ui::space(200, 100), ui::container(ui::space(200, 40)).style(fill_style(RED, {}, up))});
    QImage img = straight(renderer.render(ui::scrollable(std::move(content)).width(Fill).height(100), {200, 100}));
    EXPECT_GT(qAlpha(img.pixel(100, 97)), 40) << str(img.pixel(100, 97));
    // The pixel is unpremultiplied, so the blue is strong however faint the shadow is. The low red
    // below it shows that the box itself has not leaked in.
    EXPECT_GT(qBlue(img.pixel(100, 97)), 200) << str(img.pixel(100, 97));
    EXPECT_LT(qRed(img.pixel(100, 97)), 50) << str(img.pixel(100, 97));
}

// At scale 2 the sheet has twice the pixels and, brought back to scale 1, the same picture.
TEST_F(Render, ScaleTwoDrawsTheSamePictureWithTwiceThePixels) {
    QImage one = renderer.render(ui::testing::primitives_sheet(), ui::testing::SHEET_SIZE, 1);
    QImage two = renderer.render(ui::testing::primitives_sheet(), ui::testing::SHEET_SIZE, 2);
    ASSERT_EQ(two.size(), one.size() * 2);
    QImage down = two.scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The limits are wider than for the golden image, since edges averaged down from twice the
    // pixels are not the ones drawn directly at scale 1.
    ui::testing::expect_similar(down, one, 96, 3.0, 0.01);
}

// A set of font files given to load_fonts, and what its error must name (nothing: it loads).
struct FontSetCase {
    std::string name;
    std::function<std::vector<EmbeddedFont>()> fonts;
    // An empty list means that loading is expected to succeed.
    std::vector<std::string> named;
    // Names that must stay out of the error, so that it points at the real cause and not at fonts
    // that were fine.
    std::vector<std::string> not_named;
};
void PrintTo(const FontSetCase& c, std::ostream* os) { *os << c.name; }

std::vector<EmbeddedFont> all_embedded() { return {embedded_fonts().begin(), embedded_fonts().end()}; }
// Leaves out each file whose name starts with the prefix, which takes a whole family away when the
// prefix is the family's part of the name.
std::vector<EmbeddedFont> embedded_without(std::string_view prefix) {
    std::vector<EmbeddedFont> kept;
    for (const auto& font : embedded_fonts())
        if (!font.file.starts_with(prefix)) kept.push_back(font);
    return kept;
}

// Kept at namespace scope because the font entry is built from a pointer to these bytes and their
// length.
const std::uint8_t kNotAFont[] = "this is not a font file, whatever its name says";

class FontSets : public ::testing::TestWithParam<FontSetCase> {};

TEST_P(FontSets, LoadOrNameWhatIsMissing) {
    // This fixture has no suite setup, so the application is made sure of here, before fonts are
    // loaded.
    ensure_app();
    auto loaded = load_fonts(GetParam().fonts());
    if (GetParam().named.empty()) {
        EXPECT_TRUE(loaded) << loaded.error();
        // Stops here because the checks below read an error, which exists only when loading
        // failed.
        return;
    }
    ASSERT_FALSE(loaded);
    for (const auto& name : GetParam().named) EXPECT_NE(loaded.error().find(name), std::string::npos) << loaded.error();
    for (const auto& name : GetParam().not_named) EXPECT_EQ(loaded.error().find(name), std::string::npos) << loaded.error();
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontSets,
    ::testing::Values(
        FontSetCase{"the_embedded_ones", all_embedded},
        FontSetCase{"none", [] { return std::vector<EmbeddedFont>{}; },
                    {"Inter", "JetBrains Mono", "DejaVu Sans", "DejaVu Serif", "Noto Color Emoji"}},
        FontSetCase{"without_the_monospace_files", [] { return embedded_without("JetBrainsMono-"); },
                    {"JetBrains Mono"}, {"Inter", "Noto"}},
        FontSetCase{"with_a_file_the_toolkit_cannot_read",
                    [] {
                        // Starts from the complete set, so no family is missing and the error can
                        // come only from the two files added next.
                        auto fonts = all_embedded();
                        fonts.push_back({"Broken.ttf", {kNotAFont, sizeof kNotAFont}});
                        // A file with no bytes at all has to be named like one with the wrong
                        // contents.
                        fonts.push_back({"Empty.otf", {}});
                        return fonts;
                    },
                    {"Broken.ttf", "Empty.otf"}, {"Inter", "JetBrains"}}),
    [](const auto& info) { return info.param.name; });

// The executable carries files of the five families, each whole: the end of a font's last table, as its own
// table directory gives it, is its end but for the padding to 4 bytes, which a cut or overlong copy would not match.
TEST(Fonts, EveryFamilyIsEmbeddedWhole) {
    // Reads n bytes from position at as one big-endian number, the byte order of font files: 00 0C
    // gives 12. It checks no bounds, so the size has to be checked before each use, and n may be
    // at most 4.
    auto be = [](std::span<const std::uint8_t> b, std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
        return v;
    };
    std::set<std::string_view> prefixes;
    for (const auto& font : embedded_fonts()) {
        const auto b = font.bytes;
        // The header takes 12 bytes, and the tag and table count read below lie within it.
        ASSERT_GE(b.size(), 12u) << font.file;
        const auto tag = be(b, 0, 4);
        EXPECT_TRUE(tag == 0x4F54544F /* OTTO */ || tag == 0x00010000) << font.file;
        const std::size_t tables = be(b, 4, 2);
        // Each table has a 16-byte record after the header; with 10 tables the file needs at least
        // 172 bytes. Checked before the loop reads those records.
        ASSERT_GE(b.size(), 12 + 16 * tables) << font.file;
        // Becomes the largest offset plus length of all tables. The maximum is needed because the
        // order of the records need not be the order of the tables in the file.
        std::size_t end = 0;
        for (std::size_t t = 0; t < tables; ++t)
            end = std::max<std::size_t>(end, std::size_t(be(b, 12 + 16 * t + 8, 4)) + be(b, 12 + 16 * t + 12, 4));
        EXPECT_LE(end, b.size()) << font.file;
        // Fewer than 4 bytes may follow the last table. The min keeps the unsigned subtraction
        // from wrapping round when the check above has failed and the test goes on.
        EXPECT_LT(b.size() - std::min(end, b.size()), 4u) << font.file;
        // Keeps the part of the file name before the first dash or dot, so the several files of
        // one family fall together in the set.
        prefixes.insert(font.file.substr(0, font.file.find_first_of("-.")));
    }
    // Compared as whole sets, so an unexpected extra family fails the test just as a missing one
    // does.
    EXPECT_EQ(prefixes, (std::set<std::string_view>{"Inter", "JetBrainsMono", "DejaVuSans", "DejaVuSerif",
                                                    "NotoColorEmoji"}));
}

}  // namespace
}  // namespace qm
