/*
 * Pins down the geometry ui::layout gives to element trees: sharing of length, spacing, padding,
 * alignment, width limits, pictures, and axes without a bound. Most checks are table rows: a row
 * builds a small tree, lays it out in a window of a given size, finds nodes by their child indices
 * and compares rectangles within a small tolerance. Separate tests cover what a size-aware builder
 * is called with, how text wraps and counts its lines, how corner radii are clamped, and when a
 * button carries a message. The layout and text suites call ensure_app() before they lay anything
 * out, and each layout test uses its own TextCache.
 */
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// A rectangle expected at a path of child indices from the root (empty path: the root itself).
struct Expect {
    // {2, 0} means the first child of the root's third child.
    std::vector<int> path;
    Rect rect;
};

// One row of the layout tables. Nodes that expect does not list are not checked, so a row names
// only the rectangles its rule is about.
struct LayoutCase {
    std::string name;
    // A function rather than a finished Element: GoogleTest makes the parameters while registering
    // tests, before SetUpTestSuite has run, and the tree should be built only inside the test
    // body.
    std::function<Element()> build;
    Size window;
    std::vector<Expect> expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. It makes a failure show the rule's sentence instead of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Used only in failure messages; std::to_string prints six decimals, enough to see a difference
// that near() rejects.
std::string str(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " × " +
           std::to_string(r.height) + ")";
}

// Walks down one child index at a time and returns null at the first index that does not exist.
// The result points into root's own tree, so root must outlive it.
const LayoutNode* at(const LayoutNode& root, const std::vector<int>& path) {
    const LayoutNode* n = &root;
    for (int i : path) {
        // The cast also turns a negative index into a huge one, so it ends here as a missing node.
        if (std::size_t(i) >= n->children.size()) return nullptr;
        n = &n->children[std::size_t(i)];
    }
    return n;
}

// Shares such as 340/3 are not exact in float, so every side may differ by less than 0.001. At a
// few hundred pixels neighbouring floats lie about 0.00003 apart, which leaves room for several
// rounding steps. A NaN on either side compares false and fails the check.
bool near(const Rect& a, const Rect& b) {
    auto eq = [](float x, float y) { return std::abs(x - y) < 1e-3f; };
    return eq(a.x, b.x) && eq(a.y, b.y) && eq(a.width, b.width) && eq(a.height, b.height);
}

// The leaf of nearly all the trees here: it has lengths but no content, so the expected numbers do
// not depend on fonts. A plain number is a fixed length; Fill or a portion takes a share.
Element box(Length w, Length h) { return ui::space(w, h); }

// Shared by all the tables below; each INSTANTIATE_TEST_SUITE_P adds its rows to the single test
// body of this fixture.
class LayoutRects : public ::testing::TestWithParam<LayoutCase> {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

// Rectangles are compared in the root's coordinates, not relative to the parent: a box inside a
// container at x = 100 with padding 5 is expected at x = 105.
TEST_P(LayoutRects, PlacesChildren) {
    const auto& c = GetParam();
    TextCache text;
    LayoutNode root = ui::layout(c.build(), c.window, text);
    for (const auto& e : c.expect) {
        const LayoutNode* n = at(root, e.path);
        // Fatal, because the node is dereferenced on the next line. The rectangle check is not
        // fatal, so one run reports every wrong rectangle of the case.
        ASSERT_NE(n, nullptr) << "no node at the path";
        EXPECT_TRUE(near(n->bounds, e.rect)) << "got " << str(n->bounds) << ", expected " << str(e.rect);
    }
}

// Fill weighs the same as P1: in the column case below, Fill and P2 split the remaining 250 into
// 250/3 and 500/3.
const Length P1 = Length::fill_portion(1), P2 = Length::fill_portion(2), P3 = Length::fill_portion(3);

// Fixed children and spacing are taken off first and the rest is split by portion: 400 − 40 − 2 ×
// 10 leaves 340, so P1 gets 340/3 and P2 gets 680/3. When 300 and 200 are asked of 400, the second
// fixed child is cut to the remaining 100 and the filling one gets 0, yet keeps its place at x =
// 300. Across the row, a filling child stretches a shrinking row to the window's 100, but takes
// only 50 from a row fixed at 50.
INSTANTIATE_TEST_SUITE_P(
    Lengths, LayoutRects,
    ::testing::Values(
        LayoutCase{"fixed, fill and shrink in a row; the row takes the tallest child",
                   [] { return ui::row({box(100, 20), box(Fill, 10), box(50, 30)}); },
                   {400, 100},
                   {{{}, {0, 0, 400, 30}}, {{0}, {0, 0, 100, 20}}, {{1}, {100, 0, 250, 10}}, {{2}, {350, 0, 50, 30}}}},
        LayoutCase{"portions share what the fixed children leave, after the spacing",
                   [] { return ui::row({box(40, 10), box(P1, 10), box(P2, 10)}).spacing(10); },
                   {400, 100},
                   {{{0}, {0, 0, 40, 10}}, {{1}, {50, 0, 340.0f / 3, 10}}, {{2}, {60 + 340.0f / 3, 0, 680.0f / 3, 10}}}},
        LayoutCase{"portions one to three",
                   [] { return ui::row({box(P1, 10), box(P3, 10)}); },
                   {400, 100},
                   {{{0}, {0, 0, 100, 10}}, {{1}, {100, 0, 300, 10}}}},
        LayoutCase{"a column shares its height the same way",
                   [] { return ui::column({box(10, 50), box(10, Fill), box(10, P2)}).height(300); },
                   {400, 500},
                   {{{0}, {0, 0, 10, 50}}, {{1}, {0, 50, 10, 250.0f / 3}}, {{2}, {0, 50 + 250.0f / 3, 10, 500.0f / 3}}}},
        LayoutCase{"fractions are kept, not rounded",
                   [] { return ui::row({box(Fill, 10), box(Fill, 10), box(Fill, 10)}); },
                   {100, 100},
                   {{{1}, {100.0f / 3, 0, 100.0f / 3, 10}}, {{2}, {200.0f / 3, 0, 100.0f / 3, 10}}}},
        LayoutCase{"fill children ask for nothing when fixed ones take it all",
                   [] { return ui::row({box(300, 10), box(Fill, 10), box(200, 10)}); },
                   {400, 100},
                   {{{1}, {300, 0, 0, 10}}, {{2}, {300, 0, 100, 10}}}},
        LayoutCase{"a child filling across makes the row fill across too",
                   [] { return ui::row({box(10, 30), box(10, Fill)}); },
                   {400, 100},
                   {{{}, {0, 0, 20, 100}}, {{1}, {10, 0, 10, 100}}}},
        LayoutCase{"a child filling across takes a fixed row's height",
                   [] { return ui::row({box(10, 30), box(10, Fill)}).height(50).align_y(Align::Center); },
                   {400, 100},
                   {{{0}, {0, 10, 10, 30}}, {{1}, {10, 0, 10, 50}}}}));

// Spacing goes between children only, and padding is part of the outer size: three boxes of 10,
// two gaps of 5 and 4 on both sides make 48. Two padding values are vertical then horizontal. Four
// run top, right, bottom, left: {1, 2, 3, 4} puts the child at (4, 1) and makes the container 10 +
// 4 + 2 = 16 wide and 10 + 1 + 3 = 14 high.
INSTANTIATE_TEST_SUITE_P(
    SpacingAndPadding, LayoutRects,
    ::testing::Values(
        LayoutCase{"row spacing and [v, h] padding",
                   [] { return ui::row({box(10, 10), box(10, 10), box(10, 10)}).spacing(5).padding({2, 4}); },
                   {400, 100},
                   {{{}, {0, 0, 48, 14}}, {{0}, {4, 2, 10, 10}}, {{1}, {19, 2, 10, 10}}, {{2}, {34, 2, 10, 10}}}},
        LayoutCase{"column spacing",
                   [] { return ui::column({box(10, 10), box(20, 10)}).spacing(7); },
                   {400, 100},
                   {{{}, {0, 0, 20, 27}}, {{1}, {0, 17, 20, 10}}}},
        LayoutCase{"padding, one value", [] { return ui::container(box(10, 10)).padding(5); }, {400, 100},
                   {{{}, {0, 0, 20, 20}}, {{0}, {5, 5, 10, 10}}}},
        LayoutCase{"padding [v, h]", [] { return ui::container(box(10, 10)).padding({5, 10}); }, {400, 100},
                   {{{}, {0, 0, 30, 20}}, {{0}, {10, 5, 10, 10}}}},
        LayoutCase{"padding, four sides", [] { return ui::container(box(10, 10)).padding({1, 2, 3, 4}); }, {400, 100},
                   {{{}, {0, 0, 16, 14}}, {{0}, {4, 1, 10, 10}}}},
        LayoutCase{"padding of a fixed container leaves the rest to a filling child",
                   [] { return ui::container(box(Fill, Fill)).width(100).height(60).padding({10, 20}); },
                   {400, 400},
                   {{{0}, {20, 10, 60, 40}}}},
        LayoutCase{"a button pads its content [5, 10] unless told otherwise",
                   [] { return ui::button(box(20, 10)); },
                   {400, 100},
                   {{{}, {0, 0, 40, 20}}, {{0}, {10, 5, 20, 10}}}}));

// Centring halves the free space: (100 − 10) / 2 = 45. In a row only align_y moves children, each
// within the row's height, so align_x leaves the box at x = 0 even with 90 free beside it. In a
// stack the first layer sets the area, so the centred box of the third layer lands at (45, 20)
// within 100 × 50 and not in the middle of the window.
INSTANTIATE_TEST_SUITE_P(
    Alignment, LayoutRects,
    ::testing::Values(
        LayoutCase{"container centres across, ends down",
                   [] { return ui::container(box(10, 10)).width(100).height(50).align_x(Align::Center).align_y(Align::End); },
                   {400, 400},
                   {{{0}, {45, 40, 10, 10}}}},
        LayoutCase{"center() fills the parent and centres",
                   [] { return ui::container(box(10, 20)).center(); },
                   {200, 100},
                   {{{}, {0, 0, 200, 100}}, {{0}, {95, 40, 10, 20}}}},
        LayoutCase{"row children aligned to the end vertically",
                   [] { return ui::row({box(10, 10), box(10, 30)}).align_y(Align::End); },
                   {400, 100},
                   {{{0}, {0, 20, 10, 10}}, {{1}, {10, 0, 10, 30}}}},
        LayoutCase{"a row's align_x does not move its children along the row",
                   [] { return ui::row({box(10, 10)}).width(100).height(30).align_x(Align::Center).align_y(Align::Center); },
                   {400, 100},
                   {{{0}, {0, 10, 10, 10}}}},
        LayoutCase{"column children centred horizontally in a fixed width",
                   [] { return ui::column({box(10, 10), box(30, 10)}).width(100).align_x(Align::Center); },
                   {400, 100},
                   {{{0}, {45, 0, 10, 10}}, {{1}, {35, 10, 30, 10}}}},
        LayoutCase{"a stack takes its first layer's size; later layers fill within it",
                   [] { return ui::stack({box(100, 50), box(Fill, Fill), ui::container(box(10, 10)).center()}); },
                   {400, 300},
                   {{{}, {0, 0, 100, 50}}, {{1}, {0, 0, 100, 50}}, {{2, 0}, {45, 20, 10, 10}}}}));

// A shrinking container with a filling descendant acts as a filling one itself, through any
// nesting shown here and only on that axis: two nested containers get 400 − 100 = 300 of width but
// stay 10 high. An explicit width ends this, so the container of 50 leaves 350 to its neighbour.
// With padding 10, the container takes all 400, its row 380, and the filling box 370 after the
// fixed 10.
INSTANTIATE_TEST_SUITE_P(
    Promotion, LayoutRects,
    ::testing::Values(
        LayoutCase{"shrink containers around a filling child fill along that axis only",
                   [] { return ui::row({ui::container(ui::container(box(Fill, 10))), box(100, 10)}); },
                   {400, 100},
                   {{{0}, {0, 0, 300, 10}}, {{0, 0}, {0, 0, 300, 10}}, {{1}, {300, 0, 100, 10}}}},
        LayoutCase{"a shrink container with a fill-height child fills the column's height share",
                   [] { return ui::column({box(10, 40), ui::container(box(10, Fill))}).height(200); },
                   {400, 400},
                   {{{1}, {0, 40, 10, 160}}, {{1, 0}, {0, 40, 10, 160}}}},
        LayoutCase{"a fixed width stops the promotion",
                   [] { return ui::row({ui::container(box(Fill, 10)).width(50), box(Fill, 10)}); },
                   {400, 100},
                   {{{0}, {0, 0, 50, 10}}, {{1}, {50, 0, 350, 10}}}},
        LayoutCase{"a row holding a filling child fills its container",
                   [] { return ui::container(ui::row({box(10, 10), box(Fill, 10)})).padding(10); },
                   {400, 100},
                   {{{}, {0, 0, 400, 30}}, {{0}, {10, 10, 380, 10}}, {{0, 1}, {20, 10, 370, 10}}}}));

// The limit applies to the outer width, so 200 with padding 20 leaves 160 for the child. It also
// bounds what centring works with: the limited container sits at (400 − 200) / 2 = 100. It is an
// upper bound only, and 1000 in a window of 400 still gives 400.
INSTANTIATE_TEST_SUITE_P(
    MaxWidth, LayoutRects,
    ::testing::Values(
        LayoutCase{"max width includes the padding",
                   [] { return ui::container(box(Fill, 10)).max_width(200).padding(20); },
                   {400, 100},
                   {{{}, {0, 0, 200, 50}}, {{0}, {20, 20, 160, 10}}}},
        LayoutCase{"a limited container centred in a wider one",
                   [] { return ui::container(ui::container(box(Fill, 10)).max_width(200)).center_x(); },
                   {400, 100},
                   {{{0}, {100, 0, 200, 10}}}},
        LayoutCase{"max width wider than the space changes nothing",
                   [] { return ui::container(box(Fill, 10)).max_width(1000); },
                   {400, 100},
                   {{{}, {0, 0, 400, 10}}}}));

// The test picture is 160 × 100. Fixing the width at 80 gives a height of 80 × 100 / 160 = 50. A
// crop replaces the natural size, cut to what lies inside the picture: from (150, 90) only 10 × 10
// remains of the requested 80 × 60.
INSTANTIATE_TEST_SUITE_P(
    Pictures, LayoutRects,
    ::testing::Values(
        LayoutCase{"a shrinking picture takes its own size",
                   [] { return ui::image(ui::testing::test_picture()); },
                   {400, 400},
                   {{{}, {0, 0, 160, 100}}}},
        LayoutCase{"a fixed width keeps the aspect in the shrinking height",
                   [] { return ui::image(ui::testing::test_picture()).width(80); },
                   {400, 400},
                   {{{}, {0, 0, 80, 50}}}},
        LayoutCase{"a crop sizes the picture",
                   [] { return ui::image(ui::testing::test_picture()).crop({40, 20, 80, 60}); },
                   {400, 400},
                   {{{}, {0, 0, 80, 60}}}},
        LayoutCase{"a crop past the edge is clamped to the picture",
                   [] { return ui::image(ui::testing::test_picture()).crop({150, 90, 80, 60}); },
                   {400, 400},
                   {{{}, {0, 0, 10, 10}}}},
        LayoutCase{"an SVG of a fixed size",
                   [] { return ui::svg(ui::testing::test_icon()).width(20).height(20); },
                   {400, 400},
                   {{{}, {0, 0, 20, 20}}}}));

// A column that fills its height beside a card of 290 × 290, in a padded row inside a vertical scrollable
// whose bar lies beside the content: the shape of a details tab with its parameter card.
Element beside_card(Length column_height, Element content) {
    // The column's height is the variable under test: Fill must stretch to the card, Shrink must
    // stay at the content's height.
    Element description = ui::column({std::move(content)}).width(Fill).height(column_height);
    // In a window of 800 the content gets 778, since the bar and its gap of 12 take 22. Padding
    // leaves the row 754, and the card and spacing leave the column 754 − 290 − 12 = 452, which
    // puts the card at x = 12 + 452 + 12 = 476.
    return ui::scrollable(ui::container(ui::row({description, box(290, 290)}).spacing(12)).padding(12))
        .height(Fill)
        .scrollbar_beside(12);
}

// A size-aware builder whose content is half its width wide and 50 high.
Element half_width_builder(Length height) {
    // Uses only the width, because inside a scrollable the height passed in may be infinite.
    return ui::responsive([](Size s) { return Element(box(s.width / 2, 50)); }, height);
}

// A vertical scrollable offers its content endless height, so Fill has no remainder to share and
// falls back to the tallest sibling or the content. Beside the card the column becomes 290 high
// and the padded container 290 + 24 = 314. An inner scrollable with 400 of content stays at 290
// too and does not raise the row. Alone in a scrollable, a filling container shrinks to its
// child's 30, not the window's 300. A builder keeps the full width of 400 though it built a box of
// 200, and takes the 50 of that box as its height.
INSTANTIATE_TEST_SUITE_P(
    UnboundedAxes, LayoutRects,
    ::testing::Values(
        LayoutCase{"a column filling across an unbounded row takes the height of the card beside it",
                   [] { return beside_card(Fill, box(Fill, 40)); },
                   {800, 600},
                   {{{0}, {0, 0, 778, 314}}, {{0, 0}, {12, 12, 754, 290}}, {{0, 0, 0}, {12, 12, 452, 290}},
                    {{0, 0, 1}, {476, 12, 290, 290}}}},
        LayoutCase{"a long text in the filling column scrolls in its own area of the card's height",
                   [] { return beside_card(Fill, ui::scrollable(box(Fill, 400)).height(Fill)); },
                   {800, 600},
                   {{{0, 0}, {12, 12, 754, 290}}, {{0, 0, 0}, {12, 12, 452, 290}}, {{0, 0, 0, 0}, {12, 12, 452, 290}},
                    {{0, 0, 0, 0, 0}, {12, 12, 452, 400}}, {{0, 0, 1}, {476, 12, 290, 290}}}},
        LayoutCase{"a shrinking column beside the card keeps its content's height",
                   [] { return beside_card(Shrink, box(Fill, 40)); },
                   {800, 600},
                   {{{0, 0, 0}, {12, 12, 452, 40}}}},
        LayoutCase{"a container filling the height of a scrollable takes its content's height",
                   [] { return ui::scrollable(ui::container(box(10, 30)).height(Fill)).height(Fill); },
                   {400, 300},
                   {{{0}, {0, 0, 10, 30}}}},
        LayoutCase{"a size-aware builder in a scrollable takes the height of what it built",
                   [] { return ui::scrollable(ui::column({half_width_builder(Shrink), box(10, 20)})).height(Fill); },
                   {400, 300},
                   {{{0, 0}, {0, 0, 400, 50}}, {{0, 0, 0}, {0, 0, 200, 50}}, {{0, 1}, {0, 50, 10, 20}}}},
        LayoutCase{"a filling size-aware builder in a scrollable does the same",
                   [] { return ui::scrollable(ui::column({half_width_builder(Fill)})).height(Fill); },
                   {400, 300},
                   {{{0, 0}, {0, 0, 400, 50}}}},
        LayoutCase{"a shrinking size-aware builder in a bounded column takes what it built, not the rest",
                   [] { return ui::column({half_width_builder(Shrink), box(10, Fill)}).height(Fill); },
                   {400, 300},
                   {{{0}, {0, 0, 400, 50}}, {{1}, {0, 50, 10, 250}}}}));

// Runs the same builder under an endless and a bounded height. The expected two entries also mean
// that each layout calls the builder exactly once.
TEST(Layout, ShrinkingSizeAwareBuilderIsCalledWithTheWidthAndTheHeightLimit) {
    ui::testing::ensure_app();
    std::vector<Size> seen;
    auto builder = [&seen](Size s) {
        seen.push_back(s);
        return Element(box(10, 50));
    };
    TextCache text;
    // The scrollable layout has to come first, since the checks below read the recorded sizes by
    // position.
    ui::layout(ui::scrollable(ui::column({ui::responsive(builder, Shrink)})).height(Fill), {400, 300}, text);
    ui::layout(ui::column({ui::responsive(builder, Shrink)}), {400, 300}, text);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].width, 400);
    EXPECT_FALSE(std::isfinite(seen[0].height)) << seen[0].height;
    EXPECT_EQ(seen[1], (Size{400, 300}));
}

// Without a height argument the builder fills both axes, so the row passes it 400 − 100 = 300 by
// the full 300.
TEST(Layout, SizeAwareBuilderGetsTheSpaceItIsGiven) {
    ui::testing::ensure_app();
    // Declared before the tree because the builder inside the tree keeps a reference to it.
    std::vector<Size> seen;
    Element tree = ui::row({box(100, 10), ui::responsive([&seen](Size s) {
                                seen.push_back(s);
                                return Element(ui::container(box(s.width / 2, 10)).padding(5));
                            })});
    TextCache text;
    LayoutNode root = ui::layout(tree, {400, 300}, text);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Size{300, 300}));
    // The node takes all the space offered, although what it built needs only 150 + 2 × 5 = 160 by
    // 20.
    EXPECT_TRUE(near(root.children[1].bounds, {100, 0, 300, 300}));
    // The path goes from the row's second child to the container it built and then to the box,
    // which starts at 100 + 5 and is 300 / 2 wide.
    const LayoutNode* built = at(root, {1, 0, 0});
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(near(built->bounds, {105, 5, 150, 10})) << str(built->bounds);
    EXPECT_TRUE(root.children[1].built);
}

// The short text comes last in the row but still has to be measured before the filling text gets
// its width, otherwise the share would be wrong.
TEST(Layout, WrappedTextInAFillRowBreaksAtItsShare) {
    ui::testing::ensure_app();
    const std::string words = "Длинный текст переносится по словам внутри строки";
    Element tree = ui::row({box(100, 10), ui::text(words).width(Fill), ui::text("справа")}).spacing(10);
    TextCache text;
    LayoutNode root = ui::layout(tree, {400, 300}, text);
    const LayoutNode& right = root.children[2];
    const LayoutNode& middle = root.children[1];
    // Both paragraphs are dereferenced below.
    ASSERT_TRUE(middle.paragraph && right.paragraph);
    // The short text keeps its natural width; the filling text takes the rest and wraps inside it.
    EXPECT_EQ(right.paragraph->line_count(), 1u);
    EXPECT_FLOAT_EQ(right.bounds.width, right.paragraph->size().width);
    // Taken from the measured text rather than written as a number, because the width of the last
    // word depends on the font. The 20 is two gaps of 10.
    const float share = 400 - 100 - 20 - right.bounds.width;
    EXPECT_NEAR(middle.bounds.x, 110, 1e-3);
    EXPECT_NEAR(middle.bounds.width, share, 1e-3);
    EXPECT_GE(middle.paragraph->line_count(), 2u);
    EXPECT_LE(middle.paragraph->size().width, share);
    // Each line is 16 × 1.3 = 20.8 high, so three lines would give 62.4.
    EXPECT_NEAR(middle.bounds.height, float(middle.paragraph->line_count()) * 16 * 1.3f, 1e-3);
    // The row shrinks to its tallest child, which is the wrapped text: two lines already exceed
    // both the box of 10 and the single line on the right.
    EXPECT_NEAR(root.bounds.height, middle.bounds.height, 1e-3);
}

// A text laid out alone in a window of the given width. The count in lines is exact unless
// at_least is set.
struct BreakCase {
    std::string name;
    std::string text;
    Wrapping wrapping;
    float width;
    std::size_t lines;
    bool at_least = false;  // the count depends on glyph widths: only a lower bound is pinned
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
class TextBreaks : public ::testing::TestWithParam<BreakCase> {
protected:
    static void SetUpTestSuite() { ui::testing::ensure_app(); }
};

// The root is the text itself, so the window's width is its wrapping limit; the height of 500
// leaves room for the few lines expected.
TEST_P(TextBreaks, CountsLines) {
    const auto& c = GetParam();
    TextCache text;
    LayoutNode root = ui::layout(ui::text(c.text).wrapping(c.wrapping), {c.width, 500}, text);
    ASSERT_TRUE(root.paragraph);
    if (c.at_least) {
        EXPECT_GE(root.paragraph->line_count(), c.lines);
    } else {
        EXPECT_EQ(root.paragraph->line_count(), c.lines);
    }
    // Checks the node's bounds, not the paragraph: with Wrapping::Word a long word stays whole on
    // one line, yet the node must still keep within the 60 it was given. Unwrapped text has no
    // such check.
    if (c.wrapping != Wrapping::None) {
        EXPECT_LE(root.bounds.width, c.width);
    }
}

// "\r\n" counts as one break, so the first text has three lines, not four. Explicit breaks hold
// even when wrapping is off, and a width of 10 then adds none. The same long word is broken under
// WordOrGlyph and left whole under Word. Empty text still has one line, so it keeps a line's
// height in a layout.
INSTANTIATE_TEST_SUITE_P(
    Wrapping, TextBreaks,
    ::testing::Values(BreakCase{"explicit breaks", "один\nдва\r\nтри", Wrapping::WordOrGlyph, 500, 3},
                      BreakCase{"explicit breaks without wrapping", "один\nдва", Wrapping::None, 10, 2},
                      BreakCase{"no wrapping keeps one line", "один два три четыре", Wrapping::None, 30, 1},
                      BreakCase{"words first", "один два", Wrapping::WordOrGlyph, 60, 2},
                      BreakCase{"a long word breaks anywhere", "Сверхдлинноесловобезпробелов", Wrapping::WordOrGlyph, 60, 3, true},
                      BreakCase{"words only leave a long word whole", "Сверхдлинноесловобезпробелов", Wrapping::Word, 60, 1},
                      BreakCase{"empty text is one line", "", Wrapping::WordOrGlyph, 100, 1}));

// A single number in given or expected sets all four corners.
struct RadiusCase {
    Radius given;
    Size box;
    Radius expected;
};
void PrintTo(const RadiusCase& c, std::ostream* os) {
    *os << c.given.top_left << "/" << c.given.top_right << "/" << c.given.bottom_right << "/" << c.given.bottom_left
        << " on " << c.box.width << "×" << c.box.height;
}
// Needs no ensure_app(), as it works on numbers alone.
class RadiusClamp : public ::testing::TestWithParam<RadiusCase> {};
// The limit is half the shorter side, applied to each corner on its own: on 50 × 20 it is 10, so
// {30, 5, 30, 5} becomes {10, 5, 10, 5}, while on 39 × 34 it is 17 and 11 stays. Negative radii
// become 0, and so does any radius on a box with a side of 0.
TEST_P(RadiusClamp, ToHalfTheShorterSide) { EXPECT_EQ(GetParam().given.clamped(GetParam().box), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Radii, RadiusClamp,
                         ::testing::Values(RadiusCase{100, {120, 40}, 20}, RadiusCase{12, {120, 40}, 12},
                                           RadiusCase{{11, 0, 0, 11}, {39, 34}, {11, 0, 0, 11}},
                                           RadiusCase{{30, 5, 30, 5}, {50, 20}, {10, 5, 10, 5}},
                                           RadiusCase{-3, {10, 10}, 0}, RadiusCase{8, {0, 10}, 0}));

// Looks at the element tree only, with no layout. A button is disabled simply by having no
// on_press message, so there is no separate flag to keep in step.
TEST(Layout, ButtonWithoutMessageIsDisabledInTheTree) {
    // Passed as a std::string, not a literal, because the message is read back below under exactly
    // that type.
    Element on = ui::button(ui::text("Войти")).on_press(std::string("submit"));
    Element off = ui::button(ui::text("Войти"));
    ASSERT_TRUE(on.as<ButtonNode>() && off.as<ButtonNode>());
    ASSERT_TRUE(on.as<ButtonNode>()->on_press);
    EXPECT_EQ(*on.as<ButtonNode>()->on_press->get<std::string>(), "submit");
    EXPECT_FALSE(off.as<ButtonNode>()->on_press);
}

}  // namespace
}  // namespace qm
