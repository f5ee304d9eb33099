// What an upper layer of a stack covers with a large opaque box is not drawn beneath it: the frame must look the
// same as when everything is drawn, and what still shows (beside the box, past a clip that cuts the box)
// must be there.
#include <gtest/gtest.h>

#include <QImage>
#include <ostream>
#include <string>

#include "ui/render.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

constexpr Size kWindow{800, 600};
constexpr Color kRed = Color::rgb(1, 0, 0);
constexpr Color kCard = Color::rgb(0.027f, 0.098f, 0.145f);

ContainerStyle filled(Color c, float radius = 0) { return {.background = c, .border = {Color::transparent(), 0, radius}}; }

// A page of small red tiles in rows, from edge to edge: some under the card, some beside it, some across its edge.
Element page() {
    std::vector<Element> rows;
    for (int r = 0; r < 12; ++r) {
        std::vector<Element> tiles;
        for (int c = 0; c < 16; ++c) tiles.push_back(container(space()).width(30).height(30).style(filled(kRed, 6)));
        rows.push_back(row(std::move(tiles)).spacing(20));
    }
    return container(column(std::move(rows)).spacing(20)).width(Fill).height(Fill).style(filled(Color::white()));
}

// The overlay of the console: a translucent backdrop over the window, the card inside it with a margin.
Element overlay(Color card, bool clipped) {
    Element box = container(space()).width(Fill).height(Fill).style(filled(card, 12));
    Element holder = clipped ? container(container(std::move(box)).width(600).height(400)).width(600).height(150).clip()
                             : container(std::move(box)).width(600).height(400);
    return mouse_area(container(column({container(space()).height(40).width(Fill), std::move(holder)}))
                          .padding(50)
                          .width(Fill)
                          .height(Fill)
                          .style(filled(Color::rgba(0, 0, 0, 0.5f))));
}

struct CoverCase {
    std::string name;
    bool clipped;
};
void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }
class Covered : public ::testing::TestWithParam<CoverCase> {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

// A card that is not quite opaque covers nothing, so the page is drawn in full beneath it: the two frames may
// differ only by that last bit of the card's alpha.
TEST_P(Covered, LooksAsWhenEverythingIsDrawn) {
    Renderer skipping, drawing_all;
    const QImage a = skipping.render(stack({page(), overlay(kCard, GetParam().clipped)}), kWindow);
    const QImage b = drawing_all.render(stack({page(), overlay(kCard.with_alpha(0.999f), GetParam().clipped)}), kWindow);
    const auto d = ui::testing::compare(a, b, 1);
    EXPECT_LE(d.max_channel, 1) << ui::testing::describe(d);
}

INSTANTIATE_TEST_SUITE_P(Cards, Covered,
                         ::testing::Values(CoverCase{"a card", false}, CoverCase{"a card cut by a clip", true}));

// The tiles beside the card, across its edge and below the clip that cuts it still show through the backdrop.
TEST(Covered, WhatShowsIsDrawn) {
    ui::testing::ensure_app();
    Renderer renderer;
    const QImage cut = renderer.render(stack({page(), overlay(kCard, true)}), kWindow).convertToFormat(QImage::Format_ARGB32);
    // The tile at column 6, row 6 (x 300..330, y 300..330) lies below the cut card, in the backdrop only.
    EXPECT_GT(qRed(cut.pixel(315, 315)), 100);
    EXPECT_LT(qGreen(cut.pixel(315, 315)), 20);
    const QImage whole = renderer.render(stack({page(), overlay(kCard, false)}), kWindow).convertToFormat(QImage::Format_ARGB32);
    EXPECT_LT(qRed(whole.pixel(315, 315)), 20);  // under the card
    // The tile at column 0 (x 0..30) lies beside the card (x 50..650), the one at column 1, row 1 (x 50..80,
    // y 50..80) above it (from y 90 on), inside the backdrop's padding.
    EXPECT_GT(qRed(whole.pixel(15, 315)), 100);
    EXPECT_GT(qRed(whole.pixel(65, 65)), 100);
}

}  // namespace
}  // namespace qm
