// The server catalogue and the dashboard's server cards, laid out where the shell puts them and driven by
// pointer events: what each press sends, which texts each row shows, and the sizes the cards keep.
#include <gtest/gtest.h>

#include "server_states.hpp"

namespace qm::screens {
namespace {

using app::Message;

// The text elements with this content, in drawing order.
std::vector<const ui::LayoutNode*> texts(const Screen& s, std::string_view content) {
    return find_all(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
        return t && t->content == content;
    });
}

ui::Point centre_of(const ui::LayoutNode* n) { return n->bounds.center(); }

struct PressCase {
    std::string name;
    std::optional<std::size_t> running;  // the row whose game runs
    std::string target;                  // the text pressed
    std::size_t occurrence;              // which of the texts with that content, top to bottom
    Message want;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

// The five servers on that page, the game of the case's row running; the press on the case's text.
void expect_press(const PressCase& c, const std::function<ui::Element(const app::Launcher&)>& page) {
    Screen s;
    five_servers(s.state());
    if (c.running) run_game_of(s.state(), *c.running);
    s.page = page;
    s.rebuild();
    const auto found = texts(s, c.target);
    ASSERT_GT(found.size(), c.occurrence) << c.target;
    EXPECT_EQ(s.click(centre_of(found[c.occurrence])), std::vector<Message>{c.want});
}

class CataloguePress : public ::testing::TestWithParam<PressCase> {};

TEST_P(CataloguePress, SendsOneMessage) { expect_press(GetParam(), servers_page); }

INSTANTIATE_TEST_SUITE_P(
    Rows, CataloguePress,
    ::testing::Values(PressCase{"PlayOfTheThirdRow", std::nullopt, "Играть", 2, app::msg::PlayServer{2}},
                      PressCase{"DetailsOfTheSecondRow", std::nullopt, "Подробнее", 1, app::msg::OpenServerDetail{1}},
                      PressCase{"DetailsWhileAGameRuns", 0, "Подробнее", 2, app::msg::OpenServerDetail{2}},
                      PressCase{"StopOnTheRunningRow", 1, "В игре · Остановить", 0, app::msg::StopGame{}},
                      PressCase{"LaunchedOnlySelects", 0, "Запущено", 1, app::msg::ServerSelected{2}},
                      PressCase{"SummaryPressSelects", std::nullopt, "Магия, ритуалы и древние башни", 0,
                                app::msg::ServerSelected{2}},
                      PressCase{"MarkPressSelects", std::nullopt, "🔥", 0, app::msg::ServerSelected{2}}),
    [](const auto& info) { return info.param.name; });

TEST(Catalogue, RowPressMovesTheSelection) {
    Screen s;
    five_servers(s.state());
    s.page = servers_page;
    s.rebuild();
    (void)s.click(centre_of(texts(s, "Arcane Magic").at(0)));
    EXPECT_EQ(s.state().selected_server, 2u);
}

TEST(Catalogue, EveryRowOfTheRunningNameStops) {
    Screen s;
    five_servers(s.state());
    s.state().servers[2].name = s.state().servers[0].name;
    run_game_of(s.state(), 0);
    s.page = servers_page;
    s.rebuild();
    EXPECT_EQ(texts(s, "В игре · Остановить").size(), 2u);
    EXPECT_EQ(texts(s, "Запущено").size(), 3u);
    EXPECT_TRUE(texts(s, "Играть").empty());
}

TEST(Catalogue, StatusLinesFollowTheExactStatus) {
    Screen s;
    five_servers(s.state());
    s.page = servers_page;
    s.rebuild();
    // Rows: online 57 / 200, maintenance (online flag set), coming soon (online flag set), offline, online 0 / 0.
    EXPECT_EQ(texts(s, "57 / 200").size(), 1u);
    EXPECT_EQ(texts(s, "Техработы").size(), 1u);
    EXPECT_EQ(texts(s, "Скоро").size(), 1u);
    EXPECT_EQ(texts(s, "Офлайн").size(), 1u);
    EXPECT_EQ(texts(s, "0 / 0").size(), 1u);
    EXPECT_EQ(texts(s, "Онлайн").size(), 2u);
}

TEST(Catalogue, EmptyListShowsOnlyTheHeaderAndTheNotice) {
    Screen s;
    five_servers(s.state());
    s.state().servers.clear();
    s.page = servers_page;
    s.rebuild();
    EXPECT_EQ(texts(s, "Сервера").size(), 1u);
    EXPECT_EQ(texts(s, "Серверы скоро появятся").size(), 1u);
    EXPECT_EQ(texts(s, "Каталог игровых серверов загружается с сервера QuillMarsh.").size(), 1u);
    EXPECT_TRUE(texts(s, "Подробнее").empty());
}

TEST(Catalogue, ListScrollsUnderItsId) {
    Screen s;
    fifty_servers(s.state());
    s.page = servers_page;
    s.rebuild();
    const ui::LayoutNode* list = find_id(s.layout(), "servers-list-scroll");
    ASSERT_NE(list, nullptr);
    EXPECT_FLOAT_EQ(list->bounds.x, kPageArea.x);
    EXPECT_FLOAT_EQ(list->bounds.right(), kPageArea.right());
    EXPECT_FLOAT_EQ(list->bounds.bottom(), kPageArea.bottom());
}

// ---- the dashboard's cards ----

constexpr float kCardWidth = 221.5f, kCardHeight = 187, kArtwork = 75;

ui::Element card_row(const app::Launcher& s) {
    auto row = ui::row().spacing(12);
    for (std::size_t i = 0; i < 3; ++i) row.push(s.view_server_card(i, s.servers[i], kCardWidth, kCardHeight, kArtwork));
    return row;
}

using CardCase = PressCase;

class CardPress : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardPress, SendsOneMessage) { expect_press(GetParam(), card_row); }

INSTANTIATE_TEST_SUITE_P(
    Cards, CardPress,
    ::testing::Values(CardCase{"Play", std::nullopt, "Играть", 2, app::msg::PlayServer{2}},
                      CardCase{"StopOwnGame", 2, "В игре · Остановить", 0, app::msg::StopGame{}},
                      CardCase{"AnotherGameOnlySelects", 2, "Игра запущена", 0, app::msg::ServerSelected{0}},
                      CardCase{"NamePressSelects", std::nullopt, "Arcane Magic", 0, app::msg::ServerSelected{2}}),
    [](const auto& info) { return info.param.name; });

// Card 1's summary needs more lines than the card has room for: the card keeps its size all the same.
TEST(ServerCard, KeepsItsSizeWithALongSummaryAndShowsTheStatusPill) {
    Screen s;
    five_servers(s.state());
    s.page = card_row;
    s.rebuild();
    const auto frames = find_all(s.layout(), [](const ui::LayoutNode& n) {
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        return c && c->padding == ui::Padding(7) && c->clip;
    });
    ASSERT_EQ(frames.size(), 3u);
    for (const auto* f : frames) {
        EXPECT_FLOAT_EQ(f->bounds.width, kCardWidth);
        EXPECT_FLOAT_EQ(f->bounds.height, kCardHeight);
    }
    EXPECT_EQ(texts(s, "Скоро").size(), 1u) << "coming soon wins over the online flag";
    EXPECT_EQ(texts(s, "57 / 200").size(), 1u);
    EXPECT_TRUE(texts(s, "Онлайн").empty()) << "the card shows the count without a word";
}

}  // namespace
}  // namespace qm::screens
