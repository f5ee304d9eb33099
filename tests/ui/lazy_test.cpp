// Lazy elements: a list whose rows are kept from frame to frame looks, scrolls and takes presses exactly as the
// same list built afresh, and a row is built again when its key or its limits change, and only then.
#include <gtest/gtest.h>

#include <functional>

#include "ui/interface.hpp"
#include "ui/widgets.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;
using Texts = std::vector<std::string>;

// A row: its text (long ones wrap, so its height follows the text and the width) over a band, a button that
// sends "r<i>".
Element row(const std::string& words, std::size_t i) {
    return button(column({text(words).size(14), space(Fill, 10)}))
        .width(Fill)
        .padding(4)
        .on_press(Message("r" + std::to_string(i)));
}

// The rows in a scrollable 200 pixels high, each lazy (counting the calls of its view) or built at once.
Element list(const Texts& texts, int* views) {
    auto rows = column().spacing(4).width(Fill);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!views) {
            rows.push(row(texts[i], i));
            continue;
        }
        LazyKey key;
        key.add(std::int64_t(i)).add(texts[i]);
        rows.push(lazy(key.take(), [views, words = texts[i], i] {
                      ++*views;
                      return row(words, i);
                  }).width(Fill));
    }
    return scrollable(std::move(rows)).id("list").width(Fill).height(200);
}

Texts numbered(std::size_t count) {
    Texts out;
    for (std::size_t i = 0; i < count; ++i) out.push_back("Row " + std::to_string(i));
    return out;
}

void collect_buttons(const LayoutNode& n, std::vector<Rect>& out) {
    if (n.element && std::holds_alternative<ButtonNode>(n.element->kind)) out.push_back(n.bounds);
    for (const auto& c : n.children) collect_buttons(c, out);
}
std::vector<Rect> buttons(const Interface& ui) {
    std::vector<Rect> out;
    collect_buttons(ui.layout(), out);
    return out;
}

std::vector<std::string> click(Interface& ui, Point at) {
    std::vector<std::string> out;
    for (const Event& e : {Event(MousePressed{at}), Event(MouseReleased{at})})
        for (const auto& m : ui.on_event(e, nullptr).messages) out.push_back(*m.get<std::string>());
    return out;
}

// The frame the lazy list shows after `before`, then `after`, scrolled by `lines` wheel lines in between.
struct LazyCase {
    std::string name;
    Texts before;
    Size window_before;
    Texts after;
    Size window_after;
    float lines;      // wheel lines down between the two frames
    int views_after;  // views called for the second frame
};
void PrintTo(const LazyCase& c, std::ostream* os) { *os << c.name; }

class LazyList : public ::testing::TestWithParam<LazyCase> {
protected:
    void SetUp() override { testing::ensure_app(); }
};

// The kept list against one built afresh in the same steps: the same rows at the same places, the same scroll
// range, the same pixels, and every row in view takes its press.
TEST_P(LazyList, ShowsAndActsAsTheListBuiltAfresh) {
    const LazyCase& c = GetParam();
    Interface lazy_ui, fresh_ui;
    int views = 0;
    lazy_ui.rebuild(list(c.before, &views), c.window_before);
    fresh_ui.rebuild(list(c.before, nullptr), c.window_before);
    ASSERT_EQ(views, int(c.before.size()));
    lazy_ui.renderer().end_frame();
    for (Interface* ui : {&lazy_ui, &fresh_ui}) (void)ui->on_event(WheelScrolled{{20, 100}, {0, -c.lines}}, nullptr);

    views = 0;
    lazy_ui.rebuild(list(c.after, &views), c.window_after);
    fresh_ui.rebuild(list(c.after, nullptr), c.window_after);
    EXPECT_EQ(views, c.views_after);

    const auto rects = buttons(fresh_ui);
    ASSERT_EQ(rects.size(), c.after.size());
    EXPECT_EQ(buttons(lazy_ui), rects);
    const Rect viewport = lazy_ui.layout().bounds;
    EXPECT_EQ(viewport, fresh_ui.layout().bounds);
    EXPECT_EQ(lazy_ui.layout().children[0].bounds, fresh_ui.layout().children[0].bounds);  // the scrolled content
    EXPECT_TRUE(lazy_ui.render() == fresh_ui.render());
    int in_view = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Point middle{rects[i].x + 20, rects[i].y + rects[i].height / 2};
        if (!viewport.contains(middle)) continue;
        ++in_view;
        EXPECT_EQ(click(lazy_ui, middle), std::vector<std::string>{"r" + std::to_string(i)}) << "row " << i;
    }
    EXPECT_GT(in_view, 2);
}

const std::string kLong = "A long line of words that wraps onto a second and a third line in a narrow window";

Texts with(Texts texts, std::size_t at, std::string words) {
    texts[at] = std::move(words);
    return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LazyList,
    ::testing::Values(
        LazyCase{"nothing_changed_and_rows_scrolled_into_view", numbered(30), {300, 200}, numbered(30), {300, 200}, 8, 0},
        LazyCase{"a_row_in_view_grows", numbered(30), {300, 200}, with(numbered(30), 6, kLong), {300, 200}, 2, 1},
        LazyCase{"a_long_row_shrinks_back", with(numbered(30), 1, kLong), {300, 200}, numbered(30), {300, 200}, 0, 1},
        LazyCase{"a_narrower_window_builds_every_row_again", with(numbered(12), 2, kLong), {300, 200},
                 with(numbered(12), 2, kLong), {180, 200}, 1, 12},
        LazyCase{"rows_added_at_the_end", numbered(10), {300, 200}, numbered(14), {300, 200}, 3, 4}),
    [](const auto& info) { return info.param.name; });

// Two views with equal keys are kept apart by their types.
TEST(LazyElement, ViewsOfDifferentTypesWithOneKeyStayApart) {
    testing::ensure_app();
    Interface ui;
    auto tree = [] {
        return column({lazy("k", [] { return Element(space(10, 10)); }), lazy("k", [] { return Element(space(20, 30)); })});
    };
    for (int frame = 0; frame < 2; ++frame) {
        ui.rebuild(tree(), {100, 100});
        ui.renderer().end_frame();
        const auto& rows = ui.layout().children;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].bounds.size(), (Size{10, 10})) << "frame " << frame;
        EXPECT_EQ(rows[1].bounds.size(), (Size{20, 30})) << "frame " << frame;
    }
}

// What a frame no longer asks for is dropped at the end of the next frame.
TEST(LazyElement, RowsNoLongerShownAreDropped) {
    testing::ensure_app();
    Interface ui;
    int views = 0;
    ui.rebuild(list(numbered(20), &views), {300, 200});
    ui.renderer().end_frame();
    EXPECT_EQ(ui.renderer().lazy_cache().size(), 20u);
    ui.rebuild(list(numbered(5), &views), {300, 200});
    ui.renderer().end_frame();
    EXPECT_EQ(ui.renderer().lazy_cache().size(), 5u);
}

}  // namespace
}  // namespace qm
