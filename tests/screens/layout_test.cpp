// Where the screens put things, read from the laid-out tree of the real view.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "screens.hpp"

namespace qm::screens {
namespace {

std::string str(const ui::Rect& r) { return fmt::format("({}, {}, {}, {})", r.x, r.y, r.width, r.height); }

// Sizes are compared exactly, without a tolerance. Nested elements that fill the same box follow
// each other in the walk and are listed once; equal boxes with another match between them would
// stay separate.
std::vector<ui::Rect> boxes_of_size(const ui::LayoutNode& root, float width, float height) {
    std::vector<ui::Rect> out;
    for (const ui::LayoutNode* n : find_all(root, [&](const ui::LayoutNode& n) {
             return n.element && n.bounds.width == width && n.bounds.height == height;
         }))
        if (out.empty() || out.back() != n->bounds) out.push_back(n->bounds);
    return out;
}

TEST(Layout, TheWindowFillsItsSizeInsteadOfTheDragStrips48) {
    Screen s;
    EXPECT_EQ(s.layout().bounds, (ui::Rect{0, 0, 1280, 720}));
}

// The pill's right edge is at 1167 + 81 = 1248 on the sign-in screen, 32 pixels from the window's
// edge, and at 1185 + 81 = 1266 on the splash, 14 pixels from it.
TEST(Layout, ThePillSitsUnderATitleBarAndOnTheSignInScreen) {
    Screen sign_in;
    EXPECT_EQ(boxes_of_size(sign_in.layout(), 81, 36), (std::vector<ui::Rect>{{1167, 28, 81, 36}}));

    Screen splash;
    splash.state().restoring_session = true;
    splash.rebuild();
    EXPECT_EQ(boxes_of_size(splash.layout(), 81, 36), (std::vector<ui::Rect>{{1185, 9, 81, 36}}));
}

TEST(Layout, SignInCardFieldsAndButton) {
    Screen s;
    EXPECT_EQ(boxes_of_size(s.layout(), 404, 520).front(), (ui::Rect{60, 100, 404, 520}));
    // The two field frames and the sign-in button span the card's inner width.
    const std::vector<ui::Rect> rows = boxes_of_size(s.layout(), 328, 50);
    // The exact count guards the loops below: with no rows found, the check of x would pass
    // without testing anything.
    ASSERT_EQ(rows.size(), 3u);
    for (const ui::Rect& r : rows) EXPECT_EQ(r.x, 100) << str(r);
    for (const char* id : {"auth-username", "auth-password"}) {
        const ui::LayoutNode* input = find_id(s.layout(), id);
        ASSERT_NE(input, nullptr) << id;
        // The input is smaller than its frame, so it is tied to a row by its centre and not by
        // equal bounds.
        const bool inside = std::any_of(rows.begin(), rows.end(), [&](const ui::Rect& r) {
            return r.contains(input->bounds.center());
        });
        EXPECT_TRUE(inside) << id << " at " << str(input->bounds);
    }
}

TEST(Layout, ToastsStackDownFromTheTopRight) {
    Screen s;
    // The third toast holds 300 letters without a space, so it cannot fit on one line of a card
    // 360 wide.
    for (int i = 0; i < 5; ++i)
        s.state().add_toast(i == 2 ? std::string(300, 'w') + " long" : fmt::format("Тост {}", i), app::ToastKind::Info);
    s.rebuild();
    auto cards = find_all(s.layout(), [](const ui::LayoutNode& n) {
        // Cards are recognised by the width they ask for, not by their laid-out size, so a card
        // squeezed by the layout is still found and checked.
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        return c && c->width == ui::Length(360);
    });
    ASSERT_EQ(cards.size(), 5u);
    // Each card must start 8 pixels below the end of the one before, whatever its height. With x
    // at 900 and a width of 360, 20 pixels remain to the window's right edge.
    float y = 44;
    for (const ui::LayoutNode* card : cards) {
        EXPECT_EQ(card->bounds.x, 900);
        EXPECT_EQ(card->bounds.y, y);
        y = card->bounds.bottom() + 8;
    }
    // The wrapped one grew, and its glyph and close button stay centred on its height.
    const ui::LayoutNode& wrapped = *cards[2];
    EXPECT_GT(wrapped.bounds.height, cards[0]->bounds.height + 20);
    // The card's first child is the row; its children 0 and 2 are the glyph and the close button,
    // with the text between them.
    const ui::LayoutNode& row = wrapped.children.at(0);
    for (std::size_t i : {0u, 2u}) EXPECT_NEAR(row.children.at(i).bounds.center().y, wrapped.bounds.center().y, 0.5);
}

TEST(Layout, ConnectionErrorCardAtMost440Wide) {
    Screen s;
    s.state().offline = true;
    s.rebuild();
    auto cards = find_all(s.layout(), [](const ui::LayoutNode& n) {
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        // The card is found by its declared limit. The lower bound of 400 below catches a card
        // that keeps to the limit but shrinks to its contents.
        return c && c->max_width == 440;
    });
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_LE(cards[0]->bounds.width, 440);
    EXPECT_GT(cards[0]->bounds.width, 400);
}

}  // namespace
}  // namespace qm::screens
