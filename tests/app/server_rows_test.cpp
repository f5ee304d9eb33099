// The catalogue rows made from the back end's server records: the eyebrow, the tags, the online rule and the
// defaults of absent keys, with the record's order and length kept.
#include <gtest/gtest.h>

#include "api/catalog_json.hpp"
#include "app/core/server_rows.hpp"
#include "common/json.hpp"

namespace qm {
namespace {

using Strings = std::vector<std::string>;

struct RowCase {
    std::string name;
    std::string record;  // the keys that differ from a plain record, as JSON members
    std::string eyebrow;
    Strings tags;
    bool online;
    // This value and the ones below are what a row shows when the record lacks the key, so a case
    // that leaves them out checks the defaults: 4 for the memory, 0 for the players and an empty
    // description.
    std::int32_t minimum_ram_gb = 4;
    std::int32_t online_players = 0;
    std::int32_t max_players = 0;
    std::string description = "";
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// A plain record with the given members added or replaced.
api::CatalogServerItem record(std::string_view members) {
    // The plain record has neither an online flag nor an eyebrow, memory, player or description
    // key, so a case controls those fully.
    auto j = nlohmann::json::parse(R"({"id":7,"slug":"s","name":"N","summary":"Sum","minecraftVersion":"1.20.1",)"
                                   R"("status":"ONLINE","serverMode":"pvp","difficulty":"Hard"})");
    // `update` replaces a key that exists and adds one that does not: `"status":"OFFLINE"` takes
    // the place of "ONLINE". The argument is a list of members without the outer braces.
    j.update(nlohmann::json::parse("{" + std::string(members) + "}"));
    // The record goes through text and the JSON reader, so absent keys are treated as in a parsed
    // answer.
    auto item = json::read<api::CatalogServerItem>(j.dump());
    // A typing error in a case fails that test with the offending JSON, instead of comparing a
    // half-read record.
    if (!item) throw std::runtime_error("bad record in the test: " + j.dump());
    return *item;
}

class CatalogueRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(CatalogueRow, FollowsTheRowRules) {
    const auto& c = GetParam();
    auto row = app::server_display(record(c.record));
    EXPECT_EQ(row.eyebrow, c.eyebrow);
    EXPECT_EQ(row.tags, c.tags);
    EXPECT_EQ(row.online, c.online);
    EXPECT_EQ(row.minimum_ram_gb, c.minimum_ram_gb);
    EXPECT_EQ(row.online_players, c.online_players);
    EXPECT_EQ(row.max_players, c.max_players);
    EXPECT_EQ(row.description, c.description);
}

// `isOnline` beats `online`, and with neither the row is offline. A status of exactly "OFFLINE"
// clears the flag, "Offline" does not. A sent eyebrow is kept even when empty; otherwise it is the
// mode in upper case, where ß becomes SS. Tags are the mode, then the difficulty, leaving out
// empty ones but not trimming spaces. A sent 0 for the memory stays 0, while an absent key gives
// 4.
INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogueRow,
    ::testing::Values(
        RowCase{"is_online_false_wins_over_online", R"("serverMode":"pvp","isOnline":false,"online":true)", "PVP",
                {"pvp", "Hard"}, false},
        RowCase{"online_alone", R"("serverMode":"pvp","online":true)", "PVP", {"pvp", "Hard"}, true},
        RowCase{"neither_flag", R"("serverMode":"pvp")", "PVP", {"pvp", "Hard"}, false},
        RowCase{"offline_status_clears_the_flag", R"("serverMode":"pvp","status":"OFFLINE","isOnline":true)", "PVP",
                {"pvp", "Hard"}, false},
        RowCase{"other_case_of_offline_does_not", R"("serverMode":"pvp","status":"Offline","isOnline":true)", "PVP",
                {"pvp", "Hard"}, true},
        RowCase{"cyrillic_mode_upper_cased", R"("serverMode":"выживание ßolo")", "ВЫЖИВАНИЕ SSOLO",
                {"выживание ßolo", "Hard"}, false},
        RowCase{"empty_eyebrow_kept", R"("serverMode":"pvp","eyebrow":"")", "", {"pvp", "Hard"}, false},
        RowCase{"own_eyebrow_kept", R"("serverMode":"pvp","eyebrow":"Новинка")", "Новинка", {"pvp", "Hard"}, false},
        RowCase{"empty_mode_gives_the_difficulty_alone", R"("serverMode":"")", "", {"Hard"}, false},
        RowCase{"both_empty_give_no_tags", R"("serverMode":"","difficulty":"")", "", {}, false},
        RowCase{"a_mode_of_spaces_is_a_tag", R"("serverMode":"  ","difficulty":"")", "  ", {"  "}, false},
        RowCase{"sent_zeros_stay_zero", R"("serverMode":"","minimumRamGb":0,"onlinePlayers":0,"maxPlayers":0)", "",
                {"Hard"}, false, 0},
        RowCase{"sent_figures", R"("serverMode":"","minimumRamGb":6,"onlinePlayers":12,"maxPlayers":80,"description":"D")",
                "", {"Hard"}, false, 6, 12, 80, "D"}),
    [](const auto& info) { return info.param.name; });

TEST(CatalogueRows, KeepTheAnswersOrderAndCarryTheIdentityFields) {
    // The address begins with a space to show that it is passed on untrimmed.
    auto a = record(R"("serverMode":"pvp","slug":"a","id":3,"heroImageUrl":" /img/a.png","recommendedRamGb":8)");
    // The ids run 3, then 1, so rows sorted by id would come out the wrong way round.
    auto b = record(R"("serverMode":"pve","slug":"b","id":1)");
    auto rows = app::server_displays({a, b});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].slug, "a");
    EXPECT_EQ(rows[0].id, 3);
    EXPECT_EQ(rows[0].hero_image_url, " /img/a.png");
    EXPECT_EQ(rows[0].recommended_ram_gb, 8);
    EXPECT_EQ(rows[0].name, "N");
    EXPECT_EQ(rows[0].summary, "Sum");
    EXPECT_EQ(rows[0].minecraft_version, "1.20.1");
    EXPECT_EQ(rows[0].status, "ONLINE");
    EXPECT_EQ(rows[1].slug, "b");
    // Keys the second record lacks stay empty optionals, unlike the minimum memory, which gets a
    // default.
    EXPECT_FALSE(rows[1].hero_image_url);
    EXPECT_FALSE(rows[1].recommended_ram_gb);
    EXPECT_TRUE(app::server_displays({}).empty());
}

}  // namespace
}  // namespace qm
