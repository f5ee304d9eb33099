// Overlays: the pick list's menu over everything else, and tooltips.
#include <gtest/gtest.h>

#include "ui/interface.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// The labels double as the messages: choosing row i sends ORDER[i], so a test can tell from the
// text which row took the press.
const std::vector<std::string> ORDER{"По имени", "По размеру", "Сначала новые"};

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensure_app(); }

    // A pick list at the top-left and a button right below it, where the menu opens.
    void build(std::optional<std::size_t> selected = std::nullopt) {
        // The select handler captures nothing and reads ORDER by index. The button sends "under",
        // which shows that a press reached what lies beneath the menu.
        ui.rebuild(column({pick_list(ORDER, selected)
                               .placeholder("Порядок")
                               .width(200)
                               .on_select([](std::size_t i) { return Message(ORDER[i]); }),
                           button(text("")).width(200).height(100).padding(0).on_press(Message(std::string("under")))}),
                   {300, 300});
    }
    // The result of get is dereferenced unchecked, so trees used with this helper must send only
    // string messages.
    std::vector<std::string> send(const Event& e) {
        std::vector<std::string> out;
        for (const auto& m : ui.on_event(e, nullptr).messages) out.push_back(*m.get<std::string>());
        return out;
    }
    // A click is a press and a release at one point; messages of the press come before those of
    // the release.
    std::vector<std::string> click(Point p) {
        auto out = send(MousePressed{p});
        for (auto& n : send(MouseReleased{p})) out.push_back(n);
        return out;
    }
    // Needs a built tree whose root has the pick list as its first child, as both trees with a
    // list here do.
    float field_height() { return ui.layout().children[0].bounds.height; }

    Interface ui;
};

TEST_F(OverlayTest, TheMenuOpensOverWhatLiesBelowAndSendsTheChosenRow) {
    build();
    const float h = field_height(), row = h;  // rows are as high as the field
    EXPECT_EQ(click({50, h + 10}), std::vector<std::string>{"under"});  // closed: the button takes it
    EXPECT_EQ(click({50, h / 2}), std::vector<std::string>{});          // opens
    EXPECT_EQ(ui.cursor_shape(), CursorShape::PointingHand);
    // The menu starts at h, so row 1 spans h + row to h + 2 * row and this is its middle, which
    // gives ORDER[1].
    send(MouseMoved{{50, h + row * 1.5f}});
    EXPECT_EQ(click({50, h + row * 1.5f}), std::vector<std::string>{"По размеру"});  // not the button beneath
    EXPECT_EQ(click({50, h + row * 1.5f}), std::vector<std::string>{"under"});       // closed again
}

TEST_F(OverlayTest, APressOutsideTheMenuClosesItAndGoesOn) {
    build(0);
    click({50, field_height() / 2});
    EXPECT_EQ(click({250, 250}), std::vector<std::string>{});  // nothing there, but the menu is closed now
    // Had the menu stayed open, this point would lie on its first row and send ORDER[0] instead of
    // "under".
    EXPECT_EQ(click({50, field_height() + 10}), std::vector<std::string>{"under"});
    click({50, field_height() / 2});
    EXPECT_EQ(send(KeyPressed{{.key = NamedKey::Escape}}), std::vector<std::string>{});
    EXPECT_EQ(click({50, field_height() + 10}), std::vector<std::string>{"under"});
}

TEST_F(OverlayTest, AListWithoutAMessageDoesNotOpen) {
    ui.rebuild(column({pick_list(ORDER, 1).width(200),
                       button(text("")).width(200).height(100).on_press(Message(std::string("under")))}),
               {300, 300});
    click({50, field_height() / 2});
    // The point is where a first row would be, so "under" proves that no menu opened.
    EXPECT_EQ(click({50, field_height() + 10}), std::vector<std::string>{"under"});
}

// The tip's box is pure red: count its pixels.
int red_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The comparison adds 0 or 1. Only exact red counts, so a tip edge blended with its
            // surroundings would lower the total.
            n += qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0;
        }
    return n;
}

struct TipCase {
    TooltipPosition position;
    QRect expected;  // where the 40 × 20 tip lies around the 60 × 30 content at (100, 100)
};
// GoogleTest finds this by argument type and prints the position's number in place of the raw
// bytes.
void PrintTo(const TipCase& c, std::ostream* os) { *os << int(c.position); }
// OverlayTest already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Tooltips : public OverlayTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(Tooltips, ShowBesideTheirContentOnlyUnderThePointer) {
    const auto tip = container(space(40, 20)).style(ContainerStyle{.background = Color::rgb(1, 0, 0)});
    ui.rebuild(container(tooltip(space(60, 30), tip, GetParam().position).gap(5)).padding({100, 0, 0, 100}), {300, 300});
    EXPECT_EQ(red_pixels(ui.render()), 0);
    // The pointer enters at the content's centre, (100 + 30, 100 + 15), and the event must ask for
    // a redraw.
    EXPECT_TRUE(ui.on_event(MouseMoved{{130, 115}}, nullptr).redraw);
    const QImage shown = ui.render();
    EXPECT_EQ(red_pixels(shown), 40 * 20);
    const QRect r = GetParam().expected;
    EXPECT_EQ(shown.pixel(r.left(), r.top()), qRgb(255, 0, 0));
    // QRect's right and bottom are left + width - 1 and top + height - 1, so this is the tip's
    // last pixel, not one past it.
    EXPECT_EQ(shown.pixel(r.right(), r.bottom()), qRgb(255, 0, 0));
    ui.on_event(MouseMoved{{10, 10}}, nullptr);
    EXPECT_EQ(red_pixels(ui.render()), 0);
}

// With a gap of 5, Top gives x = 100 + (60 - 40) / 2 = 110 and y = 100 - 5 - 20 = 75; Left gives x
// = 100 - 5 - 40 = 55 and y = 100 + (30 - 20) / 2 = 105. FollowCursor depends on the pointer at
// (130, 115): x = 130, y = 115 - 5 - 20 = 90.
INSTANTIATE_TEST_SUITE_P(Positions, Tooltips,
                         ::testing::Values(TipCase{TooltipPosition::Top, QRect(110, 75, 40, 20)},
                                           TipCase{TooltipPosition::Bottom, QRect(110, 135, 40, 20)},
                                           TipCase{TooltipPosition::Left, QRect(55, 105, 40, 20)},
                                           TipCase{TooltipPosition::Right, QRect(165, 105, 40, 20)},
                                           TipCase{TooltipPosition::FollowCursor, QRect(130, 90, 40, 20)}));

}  // namespace
}  // namespace qm
