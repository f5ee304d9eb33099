// The style sheet rendered on the offscreen platform with fontconfig limited to the bundled fonts: against its
// golden image, and pixel by pixel where the records say exactly what must be drawn.
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <string>

#include "style_sheet.hpp"
#include "theme/palette.hpp"
#include "theme/styles.hpp"
#include "ui/render.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using theme::BG_WINDOW;
using ui::Color;

int byte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// A translucent colour composited over the window's background.
Color over(Color top, Color below = BG_WINDOW) {
    auto mix = [&](float a, float b) { return a * top.a + b * (1 - top.a); };
    return Color::rgb(mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b));
}

std::string str(QRgb p) { return fmt::format("({}, {}, {})", qRed(p), qGreen(p), qBlue(p)); }

class StyleSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::testing::ensure_app();
        ui::Renderer renderer;
        const ui::Element sheet = theme::testing::style_sheet();
        tree_ = new ui::LayoutNode(renderer.layout(sheet, theme::testing::SHEET_SIZE));
        image_ = new QImage(renderer.render(sheet, theme::testing::SHEET_SIZE).convertToFormat(QImage::Format_ARGB32));
    }
    static void TearDownTestSuite() {
        delete tree_;
        delete image_;
    }

    static ui::Rect box(const std::string& id) {
        auto b = theme::testing::bounds_of(*tree_, id);
        EXPECT_TRUE(b) << id;
        return b.value_or(ui::Rect{});
    }
    static QRgb at(float x, float y) { return image_->pixel(int(x), int(y)); }
    static void expect_colour(float x, float y, Color want, int tolerance, const std::string& what) {
        const QRgb p = at(x, y);
        EXPECT_LE(std::abs(qRed(p) - byte(want.r)), tolerance) << what << ": " << str(p);
        EXPECT_LE(std::abs(qGreen(p) - byte(want.g)), tolerance) << what << ": " << str(p);
        EXPECT_LE(std::abs(qBlue(p) - byte(want.b)), tolerance) << what << ": " << str(p);
    }

    static ui::LayoutNode* tree_;
    static QImage* image_;
};
ui::LayoutNode* StyleSheet::tree_ = nullptr;
QImage* StyleSheet::image_ = nullptr;

const ui::Theme BASE = ui::Theme::dark();

TEST_F(StyleSheet, MatchesTheGoldenImage) {
    const std::string golden_path = std::string(QM_TEST_DATA) + "/style_sheet.png";
    QImage golden(QString::fromStdString(golden_path));
    ASSERT_FALSE(golden.isNull()) << golden_path << " is missing: render it with qm_theme_sheet_render and look at it";
    ui::testing::expect_similar(*image_, golden, 40, 0.5, 0.002);
}

TEST_F(StyleSheet, SwatchesShowThePaletteColours) {
    const std::pair<const char*, Color> palette[] = {
        {"TEXT", theme::TEXT}, {"TEXT_SECONDARY", theme::TEXT_SECONDARY}, {"TEXT_MUTED", theme::TEXT_MUTED},
        {"TEXT_ON_ACCENT", theme::TEXT_ON_ACCENT}, {"ACCENT", theme::ACCENT}, {"ACCENT_LIGHT", theme::ACCENT_LIGHT},
        {"CYAN", theme::CYAN}, {"BG_WINDOW", theme::BG_WINDOW}, {"BG_CARD", theme::BG_CARD},
        {"BG_CARD_HOVER", theme::BG_CARD_HOVER}, {"BG_INPUT", theme::BG_INPUT}, {"BORDER", theme::BORDER},
        {"BORDER_HOVER", theme::BORDER_HOVER}, {"DANGER", theme::DANGER}, {"SUCCESS", theme::SUCCESS}, {"WARNING", theme::WARNING}};
    for (const auto& [name, colour] : palette) {
        const ui::Rect b = box(std::string("swatch-") + name);
        expect_colour(b.center().x, b.center().y, colour, 1, name);
    }
}

TEST_F(StyleSheet, TranslucentFillsAreCompositedOverTheWindow) {
    const std::pair<const char*, ui::ContainerStyle (*)(const ui::Theme&)> fills[] = {
        {"home_card", theme::home_card_style}, {"auth_field", theme::auth_field_style},
        {"glass_card", theme::glass_card_style}, {"preloader_card", theme::preloader_card_style},
        {"server_info_card", theme::server_info_card_style}, {"window_controls_pill", theme::window_controls_pill_style}};
    for (const auto& [name, style] : fills) {
        const Color fill = std::get<Color>(style(BASE).background);
        ASSERT_LT(fill.a, 1) << name;
        const ui::Rect b = box(std::string("container-") + name);
        expect_colour(b.right() - 16, b.center().y, over(fill), 1, name);
    }
}

// Where the box's coverage crosses 50 % along its top-left corner's diagonal, as an offset from the corner on each
// axis. The box is drawn alone on transparency, so its coverage is read from the alpha channel: on the sheet the
// thin border and the fill have different colours, and a colour reading mixes them. The shadow's faint alpha
// outside the shape and a translucent fill are taken out: coverage = (alpha − outside) / (edge − outside), with
// the outside read at the corner pixel and the edge on the middle of the top border.
double half_coverage_on_diagonal(ui::ContainerStyle (*style)(const ui::Theme&)) {
    constexpr float margin = 40, width = 110, height = 76;
    ui::Renderer renderer;
    const QImage image = renderer.render(ui::container(ui::container(ui::space()).width(width).height(height).style(style)).padding(margin),
                                         {width + 2 * margin, height + 2 * margin})
                             .convertToFormat(QImage::Format_ARGB32);
    auto alpha = [&](float x, float y) { return double(qAlpha(image.pixel(int(margin + x), int(margin + y)))); };
    const double outside = alpha(0, 0), edge = alpha(width / 2, 0);
    double previous = 0;
    for (int k = 0; k < 30; ++k) {
        const double coverage = (alpha(k, k) - outside) / (edge - outside);
        if (coverage >= 0.5) return k == 0 ? 0.5 : (k - 0.5) + (0.5 - previous) / (coverage - previous);
        previous = coverage;
    }
    return -1;
}

TEST_F(StyleSheet, CornerRadiiCrossHalfCoverageWhereTheCircleMeetsTheDiagonal) {
    EXPECT_NEAR(half_coverage_on_diagonal(theme::card_style), 12 * (1 - 1 / std::sqrt(2.0)), 0.5);
    EXPECT_NEAR(half_coverage_on_diagonal(theme::auth_card_style), 20 * (1 - 1 / std::sqrt(2.0)), 0.5);
}

TEST_F(StyleSheet, WindowControlSegmentsRoundOnlyTheirOuterCorners) {
    // Hovered, a segment is filled white at alpha 0.12.
    const int fill = byte(over(Color::white().with_alpha(0.12f)).r), clear = byte(BG_WINDOW.r);
    for (auto [id, rounded_left] : {std::pair{"button-segment Left-hovered", true}, std::pair{"button-segment Right-hovered", false}}) {
        const ui::Rect b = box(id);
        for (float y : {b.y, b.bottom() - 1}) {
            const int left = qRed(at(b.x, y)), right = qRed(at(b.right() - 1, y));
            SCOPED_TRACE(fmt::format("{} row {}: left {} right {}", id, y, left, right));
            EXPECT_NEAR(rounded_left ? left : right, clear, 3);  // cut by the 11-pixel radius
            EXPECT_NEAR(rounded_left ? right : left, fill, 2);   // square
        }
    }
}

TEST_F(StyleSheet, AuthCardGradientShowsItsStops) {
    const ui::Rect b = box("container-auth_card");
    const float x = b.center().x;
    expect_colour(x, b.y + 1, over(Color::rgba(0.085f, 0.12f, 0.18f, 0.72f)), 2, "top");
    expect_colour(x, b.y + std::floor(b.height * 0.4f), over(Color::rgba(0.018f, 0.045f, 0.065f, 0.86f)), 2, "40 %");
    expect_colour(x, b.bottom() - 2, over(Color::rgba(0.025f, 0.065f, 0.08f, 0.76f)), 2, "bottom");
}

TEST_F(StyleSheet, StyleWithoutShadowLeavesThePixelsBelowUnchanged) {
    const ui::Rect plain = box("container-home_card"), shadowed = box("container-card");
    EXPECT_EQ(at(plain.center().x, plain.bottom() + 2), qRgb(byte(BG_WINDOW.r), byte(BG_WINDOW.g), byte(BG_WINDOW.b)))
        << str(at(plain.center().x, plain.bottom() + 2));
    // The same place below a card with a shadow is darker: the probe is where a shadow would show.
    EXPECT_LT(qBlue(at(shadowed.center().x, shadowed.bottom() + 2)), byte(BG_WINDOW.b) - 1);
}

}  // namespace
}  // namespace qm
