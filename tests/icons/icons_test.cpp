// The stroke icons: the exact document of the template, one shared handle per icon, and a tint that does not
// change under the pointer.
#include <QImage>
#include <gtest/gtest.h>

#include "icons/icons.hpp"
#include "ui/render.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using icons::Icon;

// The whole string is compared, so a change in attribute order or spacing fails too. Play carries
// its own fill on the polygon, which overrides the fill="none" of the root.
TEST(IconDocument, IsTheTemplateAroundTheBody) {
    EXPECT_EQ(icons::document(Icon::Play),
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="white" )"
              R"(stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)"
              R"(<polygon points="6 3 20 12 6 21 6 3" fill="white"/></svg>)");
    EXPECT_EQ(icons::document(Icon::User),
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="white" )"
              R"(stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)"
              R"(<path d="M20 21v-2a7 7 0 0 0-14 0v2z"/><circle cx="13" cy="7" r="4"/></svg>)");
}

class IconHandles : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite.
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

TEST_F(IconHandles, EveryIconParsesOnTheSameGrid) {
    for (std::size_t i = 0; i < icons::ICON_COUNT; ++i) {
        // Names the failing icon by its document, since the loop index alone says little.
        SCOPED_TRACE(icons::document(Icon(i)));
        EXPECT_EQ(icons::handles()[i].size(), (ui::Size{24, 24}));
    }
}

TEST_F(IconHandles, TwoViewsShareOneHandle) {
    ui::Element a = icons::view(Icon::Gear, 20, ui::Color::white());
    ui::Element b = icons::view(Icon::Gear, 32, ui::Color::black());
    // Stops the test here if either view is not an SVG node, as the next lines dereference both.
    ASSERT_TRUE(a.as<ui::SvgNode>() && b.as<ui::SvgNode>());
    // Size and colour differ between the two views, so equal ids show that neither is part of the
    // handle.
    EXPECT_EQ(a.as<ui::SvgNode>()->handle.id(), b.as<ui::SvgNode>()->handle.id());
    EXPECT_NE(a.as<ui::SvgNode>()->handle.id(), icons::view(Icon::Home, 20, ui::Color::white()).as<ui::SvgNode>()->handle.id());
    EXPECT_EQ(a.sizing(), (ui::Sizing{20, 20}));
}

TEST_F(IconHandles, TintIsTheSameUnderThePointer) {
    const ui::Color red = ui::Color::rgb(1, 0, 0);
    ui::Renderer renderer;
    auto draw = [&](std::optional<ui::Point> cursor) {
        return renderer.render(icons::view(Icon::Play, 20, red), {20, 20}, 1, {.cursor = cursor});
    };
    const QImage idle = draw(std::nullopt).convertToFormat(QImage::Format_ARGB32);
    // The point lies inside the triangle: 10 of 20 pixels is 12 on the 24 grid, and the shape
    // spans x 6 to 20 there.
    const QImage hovered = draw(ui::Point{10, 10}).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(idle, hovered);
    int drawn = 0;
    for (int y = 0; y < idle.height(); ++y)
        for (int x = 0; x < idle.width(); ++x) {
            QRgb p = idle.pixel(x, y);
            // A fully transparent pixel has no colour to check; partly covered edge pixels are
            // still checked.
            if (qAlpha(p) == 0) continue;
            ++drawn;
            EXPECT_EQ(qRed(p), 255) << x << "," << y;
            EXPECT_EQ(qGreen(p) + qBlue(p), 0) << x << "," << y;
        }
    // Guards against a blank image, for which the loop would check nothing and pass.
    EXPECT_GT(drawn, 100);  // the filled triangle covers about half of the box
}

}  // namespace
}  // namespace qm
