// Where the screens put things, read from the laid-out tree of the real view.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "server_states.hpp"
#include "ui/widgets/scrollable.hpp"

namespace qm::screens {
namespace {

std::string str(const ui::Rect& r) { return fmt::format("({}, {}, {}, {})", r.x, r.y, r.width, r.height); }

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
    ASSERT_EQ(rows.size(), 3u);
    for (const ui::Rect& r : rows) EXPECT_EQ(r.x, 100) << str(r);
    for (const char* id : {"auth-username", "auth-password"}) {
        const ui::LayoutNode* input = find_id(s.layout(), id);
        ASSERT_NE(input, nullptr) << id;
        const bool inside = std::any_of(rows.begin(), rows.end(), [&](const ui::Rect& r) {
            return r.contains(input->bounds.center());
        });
        EXPECT_TRUE(inside) << id << " at " << str(input->bounds);
    }
}

// The rows of the card need 21.5 px more than its padding leaves: the sign-up line keeps its height and its
// one centre line, running into the bottom padding, and stays inside the card.
TEST(Layout, TheSignUpLineSharesOneCentreLineInsideTheCard) {
    Screen s;
    struct Item {
        std::string_view content;
        float size;
    };
    std::vector<ui::Rect> items;
    for (const Item& item : {Item{"Нет аккаунта?", 13}, Item{"Создать аккаунт", 13}, Item{"→", 20}}) {
        const auto found = find_all(s.layout(), [&](const ui::LayoutNode& n) {
            const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
            return t && t->content == item.content && t->size == item.size;
        });
        ASSERT_EQ(found.size(), 1u) << item.content;
        const ui::Rect b = found[0]->bounds;
        EXPECT_FLOAT_EQ(b.height, item.size * 1.3f) << item.content << " squeezed: " << str(b);
        EXPECT_LE(b.bottom(), 620) << item.content << " leaves the card: " << str(b);
        items.push_back(b);
    }
    for (const ui::Rect& b : items) EXPECT_NEAR(b.center().y, items[0].center().y, 0.01) << str(b);
    // The line starts 18 under the sign-in button, whose bottom is 425.5 into the card's inside (card top 100,
    // padding 40), and is 36 high.
    EXPECT_NEAR(items[0].center().y, 100 + 40 + 425.5 + 18 + 18, 0.01);
}

// The scroll bars that lie beside their content: the content ends the gap and the bar's margin before the rail.
struct BarCase {
    std::string name;
    std::function<void(Screen&)> prepare;
    float gap, margin;
    bool scrolls;  // the content is longer than the area, so the rail is drawn
};
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class ScrollBars : public ::testing::TestWithParam<BarCase> {};

TEST_P(ScrollBars, LieBesideTheContentNotOverIt) {
    const BarCase& c = GetParam();
    Screen s;
    c.prepare(s);
    s.rebuild();
    // The outermost scroll area of the screen (the description inside "О сервере" has its bar over its text).
    const auto areas = find_all(s.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::ScrollableNode>(n.element->kind);
    });
    ASSERT_FALSE(areas.empty());
    const ui::LayoutNode& area = **std::max_element(areas.begin(), areas.end(), [](const auto* a, const auto* b) {
        return a->bounds.width < b->bounds.width;
    });
    const auto& scrollable = std::get<ui::ScrollableNode>(area.element->kind);
    const ui::Rect content = area.children.at(0).bounds;
    EXPECT_FLOAT_EQ(area.bounds.right() - content.right(), 10 + 2 * c.margin + c.gap) << str(content);
    const auto rail = ui::scroll::rail(scrollable, area);
    ASSERT_EQ(rail.has_value(), c.scrolls);
    if (!rail) return;
    EXPECT_FLOAT_EQ(rail->x - content.right(), c.gap + c.margin) << str(*rail);
    EXPECT_FLOAT_EQ(area.bounds.right() - rail->right(), c.margin) << str(*rail);
}

void long_description(Screen& s) {
    five_servers(s.state());
    std::string& description = s.state().servers[0].description;
    for (int i = 0; i < 40; ++i) description += fmt::format("Строка {} описания сервера. ", i);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ScrollBars,
    ::testing::Values(
        BarCase{"about_tab",
                [](Screen& s) {
                    long_description(s);
                    open_detail(s, true, false);
                },
                12, 0, false},
        BarCase{"mods_tab",
                [](Screen& s) {
                    five_servers(s.state());
                    open_detail(s, true, true);
                },
                12, 0, true},
        BarCase{"debug_console",
                [](Screen& s) {
                    fill_console(s, console_lines(200));
                    s.deliver(app::msg::OpenDebugConsole{});
                },
                4, 3, true},
        BarCase{"crash_report", [](Screen& s) { show_crash(s, "Техно", 1, console_lines(200)); }, 4, 3, true}),
    [](const auto& info) { return info.param.name; });

TEST(Layout, ToastsStackDownFromTheTopRight) {
    Screen s;
    for (int i = 0; i < 5; ++i)
        s.state().add_toast(i == 2 ? std::string(300, 'w') + " long" : fmt::format("Тост {}", i), app::ToastKind::Info);
    s.rebuild();
    auto cards = find_all(s.layout(), [](const ui::LayoutNode& n) {
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        return c && c->width == ui::Length(360);
    });
    ASSERT_EQ(cards.size(), 5u);
    float y = 44;
    for (const ui::LayoutNode* card : cards) {
        EXPECT_EQ(card->bounds.x, 900);
        EXPECT_EQ(card->bounds.y, y);
        y = card->bounds.bottom() + 8;
    }
    // The wrapped one grew, and its glyph and close button stay centred on its height.
    const ui::LayoutNode& wrapped = *cards[2];
    EXPECT_GT(wrapped.bounds.height, cards[0]->bounds.height + 20);
    const ui::LayoutNode& row = wrapped.children.at(0);
    for (std::size_t i : {0u, 2u}) EXPECT_NEAR(row.children.at(i).bounds.center().y, wrapped.bounds.center().y, 0.5);
}

TEST(Layout, ConnectionErrorCardAtMost440Wide) {
    Screen s;
    s.state().offline = true;
    s.rebuild();
    auto cards = find_all(s.layout(), [](const ui::LayoutNode& n) {
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        return c && c->max_width == 440;
    });
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_LE(cards[0]->bounds.width, 440);
    EXPECT_GT(cards[0]->bounds.width, 400);
}

}  // namespace
}  // namespace qm::screens
