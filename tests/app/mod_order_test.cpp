// The two sections of a server's mod list: the optional mods untouched, the main mods searched by lower-cased
// name and put in each of the four orders.
#include <gtest/gtest.h>

#include "app/core/mod_order.hpp"

namespace qm {
namespace {

using app::ModSort;
using Strings = std::vector<std::string>;

// Builds small catalogues from terse mod lists, runs them through `order_server_mods` and compares
// the resulting sections as strings of name and position. The position makes mods with equal or
// similar names distinguishable, so the table can pin down how ties fall. The parameterised test
// looks at the main section only; the separate test below covers the optional one. The sections
// hold references into the catalogue, so it has to outlive them.
struct Mod {
    std::string name;
    bool addon = false;
    bool optional = false;
};

std::vector<api::CatalogModItem> catalogue(const std::vector<Mod>& mods) {
    std::vector<api::CatalogModItem> out;
    for (const auto& m : mods) {
        api::CatalogModItem item;
        // Taken before the push, so the id equals the item's index: the first mod gets 0.
        item.id = static_cast<std::int64_t>(out.size());
        item.name = m.name;
        item.addon = m.addon;
        item.optional = m.optional;
        out.push_back(item);
    }
    return out;
}

// Each mod as its name and its catalogue position ("a#2").
Strings shown(const std::vector<std::reference_wrapper<const api::CatalogModItem>>& section) {
    Strings out;
    for (const auto& m : section) out.push_back(m.get().name + "#" + std::to_string(m.get().id));
    return out;
}

struct OrderCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    std::string name;
    std::vector<Mod> mods;
    std::string search;
    ModSort sort;
    Strings main;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class ModOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ModOrder, SearchesThenOrdersTheMainMods) {
    const auto& c = GetParam();
    // Kept in a local because the section refers into it; a temporary passed to the call would be
    // gone before `shown` reads the names.
    const auto mods = catalogue(c.mods);
    EXPECT_EQ(shown(app::order_server_mods(mods, c.search, c.sort).main), c.main);
}

// "A" and "a" are equal once lower-cased, so only their positions separate them: ascending gives 1
// then 2, descending gives 2 then 1.
const std::vector<Mod> kTies{{"b"}, {"A"}, {"a"}};
const std::vector<Mod> kKinds{{"Zzz"}, {"Aaa", true}, {"Mmm"}, {"Bbb", true}};
// Lower-cased, "ё" is U+0451 and comes after "я" (U+044F), so "ёлка" ends up behind "Яблоко"
// instead of near the front as in a dictionary.
const std::vector<Mod> kScripts{{"ёлка"}, {"Яблоко"}, {"zeta"}, {"Alpha"}, {"42 things"}, {"жук"}};

INSTANTIATE_TEST_SUITE_P(
    Mods, ModOrder,
    ::testing::Values(
        OrderCase{"ties_keep_catalogue_order", kTies, "", ModSort::NameAsc, {"A#1", "a#2", "b#0"}},
        OrderCase{"descending_is_the_whole_order_reversed", kTies, "", ModSort::NameDesc, {"b#0", "a#2", "A#1"}},
        OrderCase{"mods_first", kKinds, "", ModSort::ModsFirst, {"Mmm#2", "Zzz#0", "Aaa#1", "Bbb#3"}},
        OrderCase{"addons_first", kKinds, "", ModSort::AddonsFirst, {"Aaa#1", "Bbb#3", "Mmm#2", "Zzz#0"}},
        OrderCase{"digits_latin_cyrillic_yo_last", kScripts, "", ModSort::NameAsc,
                  {"42 things#4", "Alpha#3", "zeta#2", "жук#5", "Яблоко#1", "ёлка#0"}},
        OrderCase{"cyrillic_search_in_capitals", {{"Большой журнал"}, {"Карта"}, {"журнал квестов"}}, "ЖУРНАЛ",
                  ModSort::NameAsc, {"Большой журнал#0", "журнал квестов#2"}},
        OrderCase{"search_trimmed_and_lower_cased",
                  {{"Quick Recipes (QR)"}, {"qr-addon", true}, {"Journey"}}, "  QR  ", ModSort::NameAsc,
                  {"qr-addon#1", "Quick Recipes (QR)#0"}},
        OrderCase{"blank_search_keeps_all", kTies, " \t ", ModSort::NameAsc, {"A#1", "a#2", "b#0"}},
        OrderCase{"no_match_empties_the_main_section", kTies, "xyz", ModSort::NameAsc, {}},
        OrderCase{"search_before_order", kKinds, "b", ModSort::AddonsFirst, {"Bbb#3"}}),
    [](const auto& info) { return info.param.name; });

TEST(ModSections, OptionalModsKeepCatalogueOrderWhateverTheSearchAndOrder) {
    // "Atlas" is both an addon and optional: the optional flag decides its section.
    const auto mods = catalogue({{"Zoom", false, true}, {"core"}, {"Atlas", true, true}, {"Minimap", false, true}});
    // A search that matches no name empties the main section under each order, while the optional
    // one stays whole.
    for (auto sort : app::kModSorts) {
        auto sections = app::order_server_mods(mods, "nothing matches", sort);
        EXPECT_EQ(shown(sections.optional), (Strings{"Zoom#0", "Atlas#2", "Minimap#3"}));
        EXPECT_TRUE(sections.main.empty());
    }
    auto sections = app::order_server_mods(mods, "", ModSort::NameAsc);
    EXPECT_EQ(shown(sections.main), (Strings{"core#1"}));
    // Compares addresses, not contents: a copied item would have the same name and id but fail
    // here.
    EXPECT_EQ(&sections.main[0].get(), &mods[1]) << "refers into the list";
}

}  // namespace
}  // namespace qm
