// The server detail page over the core's state, opened through the core: what each tab shows in which state,
// the search and the order of the required mods, the optional switches, and the switch writing the real
// per-server settings file.
#include <gtest/gtest.h>

#include "main/server_config.hpp"
#include "server_states.hpp"
#include "theme/palette.hpp"

namespace qm::screens {
namespace {

using app::Message;

// Null both for a node without an element and for an element of another kind, so callers test the
// result or filter on it first.
const ui::TextNode* text_of(const ui::LayoutNode& n) {
    return n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
}

// Compares the whole content, so "Mekanism" does not find "Mekanism Generators". The pointers lead
// into the current layout and are good only until the next rebuild or event, so the tests below
// take a point or a rectangle from them before they send anything.
std::vector<const ui::LayoutNode*> texts(const Screen& s, std::string_view content) {
    return find_all(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* t = text_of(n);
        return t && t->content == content;
    });
}

// Looks at the laid-out tree, so a change made straight in the state counts only after a rebuild.
bool shows(const Screen& s, std::string_view content) { return !texts(s, content).empty(); }

// Every text in drawing order, for the order of the cards.
std::vector<std::string> all_texts(const Screen& s) {
    // Copies the strings, so the list outlives the layout it was read from.
    std::vector<std::string> out;
    for (const auto* n : find_all(s.layout(), [](const ui::LayoutNode& n) { return text_of(n) != nullptr; }))
        out.push_back(text_of(*n)->content);
    return out;
}

// The positions of these texts among all texts; -1 for one not shown.
std::vector<int> positions(const Screen& s, const std::vector<std::string>& wanted) {
    // One snapshot serves the whole list, so the indices can be compared with each other: if
    // "Create" gets a smaller number than "Mekanism", it is drawn earlier.
    const auto all = all_texts(s);
    std::vector<int> out;
    for (const auto& w : wanted) {
        // Takes the first match; a text shown twice gets the place of its first drawing.
        auto it = std::find(all.begin(), all.end(), w);
        out.push_back(it == all.end() ? -1 : int(it - all.begin()));
    }
    return out;
}

// Every test gets its own screen with the five servers. The constructor fills the state after the
// screen laid out its first view and does not build again, so a test must call `open` or `rebuild`
// before it looks at the layout.
struct Page : ::testing::Test {
    Page() { five_servers(screen.state()); }
    void open(bool detail_arrives, bool mods_tab) { open_detail(screen, detail_arrives, mods_tab); }
    Screen screen;
};

TEST_F(Page, WithoutASelectionOffersTheWayBack) {
    screen.page = detail_page;
    // The rows are 0 to 4, so 5 is one past the end and no server answers to it.
    screen.state().selected_server = 5;
    screen.rebuild();
    ASSERT_TRUE(shows(screen, "Сервер не выбран"));
    // `at(0)` throws when the text is not shown, which fails the test instead of reading past an
    // empty vector. The point is computed before the click, while the node is still alive.
    EXPECT_EQ(screen.click(texts(screen, "← Назад к серверам").at(0)->bounds.center()),
              std::vector<Message>{app::msg::TabSelected{app::Tab::Servers}});
}

TEST_F(Page, HeroCardShowsTheStatusBadgeAndSendsPlayOrStop) {
    open(true, false);
    // The numbers come from the catalogue row: 57 players online of 200.
    EXPECT_TRUE(shows(screen, "●  57 / 200"));
    EXPECT_TRUE(shows(screen, "Выживание") && shows(screen, "Сложный")) << "the tags";
    EXPECT_EQ(screen.click(texts(screen, "Играть").at(0)->bounds.center()), std::vector<Message>{app::msg::Play{}});

    // Writes the state behind the core's back, so the view has to be built again by hand.
    run_game_of(screen.state(), 0);
    screen.rebuild();
    EXPECT_EQ(screen.click(texts(screen, "В игре · Остановить").at(0)->bounds.center()),
              std::vector<Message>{app::msg::StopGame{}});

    // The running game now belongs to row 1 while the page still shows row 0, so its button can
    // neither start nor stop anything and the press yields no message.
    run_game_of(screen.state(), 1);
    screen.rebuild();
    EXPECT_TRUE(screen.click(texts(screen, "Игра запущена").at(0)->bounds.center()).empty()) << "disabled";
}

TEST_F(Page, MaintenanceBadgeKeepsTwoSpaces) {
    // Row 1 has the maintenance status with its online flag set, so the status must win over the
    // flag. The row is selected by hand because `open` goes to row 0.
    screen.state().selected_server = 1;
    screen.page = detail_page;
    screen.rebuild();
    EXPECT_TRUE(shows(screen, "○  Техработы"));
}

TEST_F(Page, ParameterCardGrowsWhenTheDetailArrives) {
    // These values come from the catalogue row, so they are there before the detail is.
    const std::vector<std::string> always{"Версия игры:", "Минимальная RAM:", "4 ГБ", "Рекомендуемая RAM:", "8 ГБ"};
    // These come from the detail alone. The border is one number, 10000, written for both sides.
    const std::vector<std::string> with_detail{"Режим сервера:", "Сложность:", "Сложная", "Последний вайп:",
                                               "2026-11-01", "Граница мира:", "10000×10000 блоков"};
    open(false, false);
    for (const auto& t : always) EXPECT_TRUE(shows(screen, t)) << t;
    for (const auto& t : with_detail) EXPECT_FALSE(shows(screen, t)) << t;

    // The request number is read from the state after the opening, so the answer belongs to the
    // request that opening made.
    screen.deliver(app::msg::ServerDetailLoaded{skytech_detail(), screen.state().server_detail_request});
    for (const auto& t : with_detail) EXPECT_TRUE(shows(screen, t)) << t;

    // A detail may lack the wipe date and the map size. Each row then goes away on its own, and
    // the difficulty, which is still set, stays.
    api::CatalogServerDetail bare = skytech_detail();
    bare.last_wipe_date.reset();
    bare.map_size_blocks.reset();
    screen.state().server_detail = bare;
    screen.rebuild();
    EXPECT_FALSE(shows(screen, "Последний вайп:"));
    EXPECT_FALSE(shows(screen, "Граница мира:"));
    EXPECT_TRUE(shows(screen, "Сложность:"));
}

TEST_F(Page, RecommendedMemoryIsTheOnlyAccentValue) {
    open(true, false);
    // The size is part of the filter, so accent texts of other sizes do not count. 14 is exact in
    // a float, which makes the plain comparison reliable.
    const auto accent = find_all(screen.layout(), [](const ui::LayoutNode& n) {
        const auto* t = text_of(n);
        return t && t->color == theme::ACCENT && t->size == 14.0f;
    });
    ASSERT_EQ(accent.size(), 2u) << "the back button and the recommended memory";
    // Drawing order puts the back button at 0 and the memory value at 1.
    EXPECT_EQ(text_of(*accent[1])->content, "8 ГБ");

    // The rebuild replaces the layout, so the nodes in `accent` must not be used from here on.
    screen.state().servers[0].recommended_ram_gb.reset();
    screen.rebuild();
    EXPECT_FALSE(shows(screen, "Рекомендуемая RAM:"));
}

TEST_F(Page, EmptyDescriptionShowsTheSummary) {
    // Cleared before the opening, so that the first build of the page already sees the empty
    // description.
    screen.state().servers[0].description.clear();
    open(false, false);
    EXPECT_EQ(texts(screen, screen.state().servers[0].summary).size(), 2u) << "under the name and under the heading";
}

TEST_F(Page, ParameterCardAndDescriptionShareTheRow) {
    open(true, false);
    const auto card = texts(screen, "Параметры сборки").at(0);
    const auto description = texts(screen, "Описание сервера").at(0);
    // Cards stacked in one column would start at about the same x; a gap of over 300 in a page 918
    // wide needs two columns.
    EXPECT_GT(card->bounds.x, description->bounds.x + 300) << "side by side, each half the row";
}

// One state of the mods tab: whether a load is under way, whether a detail is there, and the one
// text of the three that must be shown.
struct TabCase {
    std::string name;
    bool loading;
    bool detail;
    std::string shown;
};
// Googletest finds this by its name and prints the case's name in a failure instead of the bytes
// of the struct.
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class ModsTab : public ::testing::TestWithParam<TabCase> {};

TEST_P(ModsTab, LoadingThenFailedThenTheLists) {
    Screen screen;
    five_servers(screen.state());
    open_detail(screen, false, true);
    // Set after the opening, so the case's values are the last ones written before the build.
    screen.state().server_detail_loading = GetParam().loading;
    if (GetParam().detail) screen.state().server_detail = skytech_detail();
    screen.rebuild();
    // Checks all three texts in each case: the expected one must be there and the other two must
    // not, so two states can never show at once.
    for (std::string_view t : {"Загрузка списка модов…", "Не удалось загрузить данные о сборке сервера", "Основные модификации"})
        EXPECT_EQ(shows(screen, t), t == GetParam().shown) << t;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(States, ModsTab,
                         ::testing::Values(TabCase{"Loading", true, false, "Загрузка списка модов…"},
                                           TabCase{"LoadingWinsOverADetail", true, true, "Загрузка списка модов…"},
                                           TabCase{"Failed", false, false, "Не удалось загрузить данные о сборке сервера"},
                                           TabCase{"Lists", false, true, "Основные модификации"}),
                         [](const auto& info) { return info.param.name; });

// Alphabetical without regard to case: "jei integration" stands between "Immersive Engineering"
// and "Mekanism", where a comparison by bytes would put it last. The detail lists the mods in
// another order, so this one can only come from the page's sorting.
const std::vector<std::string> kRequiredAsc{"Ad Astra", "Applied Energistics 2", "Create", "Immersive Engineering",
                                            "jei integration", "Mekanism", "Mekanism Generators", "QuillMarsh Core",
                                            "Thermal Expansion"};

TEST_F(Page, RequiredModsInTheChosenOrder) {
    open(true, true);
    std::vector<int> asc = positions(screen, kRequiredAsc);
    EXPECT_TRUE(std::is_sorted(asc.begin(), asc.end())) << ::testing::PrintToString(asc);
    // Needed beside the sort check, because texts that are not shown all get -1 and a run of equal
    // numbers counts as sorted.
    EXPECT_EQ(std::count(asc.begin(), asc.end(), -1), 0);

    const auto field = find_all(screen.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::PickListNode>(n.element->kind);
    });
    ASSERT_EQ(field.size(), 1u);
    const ui::Rect f = field[0]->bounds;  // the layout is rebuilt by every event
    (void)screen.click(f.center());
    // The menu lists the four orders in rows of the field's height, below the field when they fit there.
    const float option = 12 * 1.3f + 16;
    // A row is 12 × 1.3 + 16 = 31.6 high and four take 126.4, so the menu opens downwards while
    // the field ends at 593.6 or higher up, and upwards otherwise. The press lands 1.5 rows, 47.4,
    // below the top: the middle of the second row, descending by name.
    const float top = f.bottom() + 4 * option <= kWindow.height ? f.bottom() : f.y - 4 * option;
    EXPECT_EQ(screen.click({f.center().x, top + 1.5f * option}),
              std::vector<Message>{app::msg::ModSortSelected{app::ModSort::NameDesc}})
        << "field " << f.x << "," << f.y << " " << f.width << "×" << f.height << ", menu top " << top;
    std::vector<int> desc = positions(screen, kRequiredAsc);
    // Read backwards the positions must rise, which means the names are drawn from last to first.
    EXPECT_TRUE(std::is_sorted(desc.rbegin(), desc.rend())) << ::testing::PrintToString(desc);
}

TEST_F(Page, SearchKeepsOneModAndTheListHeight) {
    open(true, true);
    (void)screen.click(find_id(screen.layout(), "mod-search")->bounds.center());
    // Typing may lead to several messages, so only the last one is compared, as it carries the
    // whole text.
    const std::vector<Message> typed = screen.type("JEI");
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.back(), Message(app::msg::ModSearchChanged{"JEI"}));

    // The query is in capitals and the name in small letters, so the match ignores case.
    EXPECT_TRUE(shows(screen, "jei integration"));
    EXPECT_FALSE(shows(screen, "Mekanism"));
    EXPECT_TRUE(shows(screen, "Xaero's Minimap") && shows(screen, "Oculus")) << "optional mods are never filtered";
    EXPECT_TRUE(shows(screen, "9")) << "the required count is before the filter";
    // The search leaves one required mod of nine, and a blank of 4 × 42 − 10 = 158 takes up the
    // height that the hidden rows gave back.
    const auto blanks = find_all(screen.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::SpaceNode>(n.element->kind) && n.bounds.height == 158;
    });
    EXPECT_EQ(blanks.size(), 1u) << "(5 − 1) × 42 − 10";
}

TEST_F(Page, SearchNotesForNothingFoundAndNoRequiredMods) {
    open(true, true);
    screen.deliver(app::msg::ModSearchChanged{"   "});
    EXPECT_EQ(positions(screen, kRequiredAsc).size(), 9u);
    EXPECT_FALSE(shows(screen, "По запросу ничего не найдено")) << "only spaces is no search";

    screen.deliver(app::msg::ModSearchChanged{"optifine"});
    EXPECT_TRUE(shows(screen, "По запросу ничего не найдено"));

    api::CatalogServerDetail only_optional = skytech_detail();
    // Keeps the first three mods, which are the optional ones because `skytech_detail` puts them
    // first.
    only_optional.mods.resize(3);
    screen.state().server_detail = only_optional;
    // Clears the earlier query, so the note is about the empty list and not about the search.
    // Handling the message also builds the view again, which brings in the detail set above.
    screen.deliver(app::msg::ModSearchChanged{""});
    EXPECT_TRUE(shows(screen, "Основные моды пока не указаны"));
}

TEST_F(Page, ModCardsShowTheirMarksAndLoader) {
    open(true, true);
    // The detail gives most required mods neither a loader nor a version, while "Create" has both
    // of its own.
    EXPECT_TRUE(shows(screen, "Forge 1.20.1")) << "no loader, no version: the default and the server's";
    EXPECT_TRUE(shows(screen, "NeoForge 1.20.4"));
    EXPECT_TRUE(shows(screen, "Поддержка шейдеров")) << "a blank summary gives way to the description";
    // The exact match leaves out titles such as "QuillMarsh Core", so these are the badges alone.
    const auto own = texts(screen, "QuillMarsh"), addon = texts(screen, "Аддон");
    ASSERT_FALSE(own.empty());
    ASSERT_FALSE(addon.empty());
    EXPECT_LT(own[0]->bounds.x, addon[0]->bounds.x) << "the own-build mark before the add-on mark";
    EXPECT_EQ(texts(screen, "Опциональный").size(), 3u);
    // A title line short of room (a long name with all three marks) keeps each badge on one line.
    for (const auto* optional : texts(screen, "Опциональный"))
        EXPECT_EQ(optional->bounds.height, own[0]->bounds.height) << "a badge broke across lines";
}

// The tint comes in at alpha 0.3, yet the fill is expected at 0.1 and the outline at 0.6, not at
// products of the two such as 0.03. The text keeps the tint as given.
TEST(ModBadge, FillAndOutlineIgnoreTheTintAlpha) {
    const ui::Color tint = theme::CYAN.with_alpha(0.3f);
    const ui::Element badge = app::Launcher::mod_badge("12", tint);
    const auto* box = badge.as<ui::ContainerNode>();
    ASSERT_NE(box, nullptr);
    // The colours exist only once the style function is called with a theme.
    const ui::ContainerStyle look = box->style(ui::Theme::dark());
    EXPECT_EQ(look.background, ui::Background(theme::CYAN.with_alpha(0.1f)));
    EXPECT_EQ(look.border.color, theme::CYAN.with_alpha(0.6f));
    EXPECT_EQ(box->content.as<ui::TextNode>()->color, tint);
}

// The switches of the three optional mods, top to bottom.
std::vector<const ui::TogglerNode*> switches(const Screen& s) {
    // The pointers reach into the elements of the current layout and end with it; `switch_states`
    // copies the values out for comparing.
    std::vector<const ui::TogglerNode*> out;
    for (const auto* n : find_all(s.layout(), [](const ui::LayoutNode& n) {
             return n.element && std::holds_alternative<ui::TogglerNode>(n.element->kind);
         }))
        out.push_back(&std::get<ui::TogglerNode>(n->element->kind));
    return out;
}

std::vector<bool> switch_states(const Screen& s) {
    std::vector<bool> out;
    for (const auto* t : switches(s)) out.push_back(t->on);
    return out;
}

TEST_F(Page, SwitchesShowTheStoredChoiceElseTheDefault) {
    open(true, true);
    // With no settings loaded, each switch falls back to its mod's own default: on for the
    // minimap, off for the other two.
    screen.state().server_config.reset();
    screen.rebuild();
    EXPECT_EQ(switch_states(screen), (std::vector<bool>{true, false, false})) << "catalogue defaults";

    screen.state().server_config = config::ServerConfig{};
    // Both stored values are the opposite of the defaults, so the result can only come from this
    // map. The third mod has no entry and keeps its default, and the unknown slug adds no switch.
    screen.state().server_config->optional_mods = {{"oculus", true}, {"xaeros-minimap", false}, {"unknown", true}};
    screen.rebuild();
    EXPECT_EQ(switch_states(screen), (std::vector<bool>{false, true, false}));
}

TEST(OptionalModFile, SwitchWritesThePerServerSettingsAndThePageShowsIt) {
    // Does not use the fixture: the real settings port has to be in place before the boot below,
    // and the state is filled after it.
    Screen screen;
    app::ports::ServerSettingsFiles files;
    screen.harness.server_settings_port = &files;
    (void)screen.harness.boot();
    screen.state().logos = logos_for(1);
    five_servers(screen.state());
    open_detail(screen, true, true);
    const std::filesystem::path game_dir = screen.state().config.game_directory;

    const auto nodes = find_all(screen.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::TogglerNode>(n.element->kind);
    });
    ASSERT_EQ(nodes.size(), 3u);
    // Oculus is off by default: the press turns it on.
    EXPECT_EQ(screen.click(nodes[1]->bounds.center()), (std::vector<Message>{app::msg::OptionalModToggled{"oculus", true}}));
    // Reads the file afresh rather than asking the core, which proves that the press reached the
    // disk.
    const config::ServerConfig on_disk = config::ServerConfig::load_or_default(game_dir, "skytech", 8);
    // Only the pressed switch is stored; the minimap, which is on by default, gets no entry.
    EXPECT_EQ(on_disk.optional_mods, (std::map<std::string, bool>{{"oculus", true}}));

    // Away and back: the page reads the file again and shows the stored choice.
    screen.deliver(app::msg::TabSelected{app::Tab::Servers});
    // Drops the copy in memory, so the choice seen after the next opening must have been read from
    // the file.
    screen.state().server_config.reset();
    open_detail(screen, true, true);
    // The minimap is on by default, Oculus by the stored choice, and the third stays off by
    // default.
    EXPECT_EQ(switch_states(screen), (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace qm::screens
