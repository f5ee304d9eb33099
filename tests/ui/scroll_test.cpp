// Scrollables (wheel, scroll bar, kept and anchored offsets, scroll operations by id, what lies outside the
// viewport) and togglers.
#include <gtest/gtest.h>

#include <functional>

#include "ui/interface.hpp"
#include "ui/text.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// Ten buttons of 40 pixels, "b0" to "b9", in a column of 400 pixels.
Element items(int count = 10) {
    std::vector<Element> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(button(text("")).width(Fill).height(40).padding(0).on_press(Message("b" + std::to_string(i))));
    return column(std::move(rows)).width(Fill);
}

class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensure_app(); }

    // The list in a viewport of 200 × 100 below a 50-pixel band.
    void build(Element list, bool anchored = false) {
        auto sc = scrollable(std::move(list)).id("list").width(Fill).height(100).anchor_end(anchored).on_scroll(
            [this](const Viewport& v) {
                last = v;
                return Message(std::string("scrolled"));
            });
        ui.rebuild(column({space(200, 50), Element(std::move(sc))}), {200, 150});
    }
    std::vector<std::string> send(const Event& e) {
        std::vector<std::string> out;
        for (const auto& m : ui.on_event(e, nullptr).messages) out.push_back(*m.get<std::string>());
        return out;
    }
    std::vector<std::string> click(float y, float x = 50) {
        auto out = send(MousePressed{{x, y}});
        for (auto& n : send(MouseReleased{{x, y}})) out.push_back(n);
        return out;
    }

    Interface ui;
    Viewport last;
};

TEST_F(ScrollTest, TheWheelMovesTheContentAndReportsTheViewport) {
    build(items());
    EXPECT_EQ(click(70), std::vector<std::string>{"b0"});
    EXPECT_EQ(send(WheelScrolled{{50, 70}, {0, -1}}), std::vector<std::string>{"scrolled"});  // one line down
    EXPECT_EQ(last.offset.y, 60);
    EXPECT_FLOAT_EQ(last.relative.y, 0.2f);
    EXPECT_EQ(last.content.height, 400);
    EXPECT_EQ(click(70), std::vector<std::string>{"b2"});  // 20 + 60 into the list
    // Pixel deltas move by pixels; the ends hold.
    send(WheelScrolled{{50, 70}, {0, -25}, true});
    EXPECT_EQ(last.offset.y, 85);
    send(WheelScrolled{{50, 70}, {0, -100}});
    EXPECT_EQ(last.offset.y, 300);
    EXPECT_EQ(click(140), std::vector<std::string>{"b9"});
    EXPECT_EQ(send(WheelScrolled{{50, 70}, {0, -1}}), std::vector<std::string>{});  // already at the end
    EXPECT_EQ(send(WheelScrolled{{50, 20}, {0, 5}}), std::vector<std::string>{});   // not over it
}

TEST_F(ScrollTest, WhatIsScrolledOutOfTheViewportTakesNoPresses) {
    build(items());
    send(WheelScrolled{{50, 70}, {0, -40}, true});  // b0 now spans 10..50, above the viewport's top at 50
    EXPECT_EQ(click(30), std::vector<std::string>{});
    EXPECT_EQ(click(60), std::vector<std::string>{"b1"});
    EXPECT_EQ(click(60, 195), std::vector<std::string>{});  // on the scroll bar, which lies over b1
}

TEST_F(ScrollTest, TheOffsetIsKeptAcrossRebuildsAndAnAnchoredListStaysAtItsEnd) {
    build(items());
    send(WheelScrolled{{50, 70}, {0, -1}});
    build(items());
    EXPECT_EQ(click(70), std::vector<std::string>{"b2"});

    ScrollTest::ui.~Interface();
    new (&ui) Interface();
    build(items(5), true);
    EXPECT_EQ(click(140), std::vector<std::string>{"b4"});
    build(items(10), true);  // the content grew: still at the end
    EXPECT_EQ(click(140), std::vector<std::string>{"b9"});
}

TEST_F(ScrollTest, ScrollOperationsFindTheScrollableById) {
    build(items());
    EXPECT_TRUE(ui.operate({WidgetOperation::Kind::SnapTo, "list", {0, 1}}));
    EXPECT_EQ(click(140), std::vector<std::string>{"b9"});
    EXPECT_TRUE(ui.operate({WidgetOperation::Kind::ScrollBy, "list", {0, -40}}));
    EXPECT_EQ(click(140), std::vector<std::string>{"b8"});
    EXPECT_FALSE(ui.operate({WidgetOperation::Kind::ScrollBy, "other", {0, 40}}));
    EXPECT_TRUE(ui.operate({WidgetOperation::Kind::SnapTo, "list", {0, 0}}));
    EXPECT_EQ(click(70), std::vector<std::string>{"b0"});
}

TEST_F(ScrollTest, TheScrollerFollowsThePointer) {
    build(items());
    // The rail runs down the right edge, 10 wide; the scroller is a quarter of it (100 of 400), at the top.
    EXPECT_EQ(send(MousePressed{{195, 60}}), std::vector<std::string>{});
    EXPECT_EQ(send(MouseMoved{{195, 96}}), std::vector<std::string>{"scrolled"});  // 36 of the 75 it can travel
    EXPECT_NEAR(last.relative.y, 36.0 / 75.0, 1e-4);
    send(MouseMoved{{195, 400}});  // far below: it stops at the end
    EXPECT_FLOAT_EQ(last.relative.y, 1);
    send(MouseReleased{{195, 400}});
    EXPECT_EQ(send(MouseMoved{{195, 60}}), std::vector<std::string>{});  // released
}

struct BarCase {
    std::string name;
    std::function<Scrollable(Scrollable)> bar;
    float content_width;  // what the content is given of the 200-px-wide scrollable
    Rect rail;
};
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }
class ScrollBar : public ::testing::TestWithParam<BarCase> {
protected:
    void SetUp() override { testing::ensure_app(); }
};

TEST_P(ScrollBar, TakesItsPlaceOverOrBesideTheContent) {
    const auto& c = GetParam();
    Element tree = c.bar(scrollable(space(Fill, 500)).width(200).height(100));
    TextCache text;
    LayoutNode root = layout(tree, {400, 300}, text);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_FLOAT_EQ(root.bounds.width, 200);
    EXPECT_FLOAT_EQ(root.children[0].bounds.width, c.content_width);
    const auto rail = scroll::rail(*tree.as<ScrollableNode>(), root);
    ASSERT_TRUE(rail);
    EXPECT_EQ(*rail, c.rail);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ScrollBar,
    ::testing::Values(
        BarCase{"over the content's edge by default", [](Scrollable s) { return s; }, 200, {190, 0, 10, 100}},
        BarCase{"beside the content with a gap of 12",
                [](Scrollable s) { return std::move(s).scrollbar_beside(12); }, 178, {190, 0, 10, 100}},
        BarCase{"a margin of 3 on both sides and a gap of 4",
                [](Scrollable s) { return std::move(s).scrollbar_margin(3).scrollbar_beside(4); }, 180,
                {187, 0, 10, 100}},
        BarCase{"a margin over the content moves the rail in from the edge",
                [](Scrollable s) { return std::move(s).scrollbar_margin(3); }, 200, {187, 0, 10, 100}}));

TEST_F(ScrollTest, ABarBesideTheContentLeavesTheContentUnderItsEdgeReachable) {
    // Content 178 wide: a press at x 175 lands on it, one at 195 on the bar.
    ui.rebuild(scrollable(items()).width(200).height(100).scrollbar_beside(12), {200, 100});
    EXPECT_EQ(click(20, 175), std::vector<std::string>{"b0"});
    EXPECT_EQ(click(20, 195), std::vector<std::string>{});
    EXPECT_EQ(click(20, 183), std::vector<std::string>{});  // the gap belongs to neither
}

TEST_F(ScrollTest, TogglersSendTheirNewStateAndADisabledOneNothing) {
    auto build_toggler = [&](bool on, bool enabled) {
        auto t = toggler(on).label("Мод").size(20);
        if (enabled) t.on_toggle([](bool v) { return Message(std::string(v ? "on" : "off")); });
        ui.rebuild(column({Element(std::move(t))}), {200, 100});
    };
    build_toggler(false, true);
    EXPECT_EQ(click(10, 20), std::vector<std::string>{"on"});
    EXPECT_EQ(ui.cursor_shape(), CursorShape::PointingHand);
    build_toggler(true, true);
    EXPECT_EQ(click(10, 20), std::vector<std::string>{"off"});
    build_toggler(true, false);
    EXPECT_EQ(click(10, 20), std::vector<std::string>{});
}

}  // namespace
}  // namespace qm
