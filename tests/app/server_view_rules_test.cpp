// The rules the server pages share: the category mark, the status, the play state, the picture choice, and
// the numbers of the detail page.
#include <gtest/gtest.h>

#include "app/views/servers.hpp"
#include "harness.hpp"

namespace qm {
namespace {

using app::PlayState;
using app::ServerStatus;

struct MarkCase {
    std::string name;
    // A view without ownership; the cases point it at string literals, which live as long as the
    // program.
    std::string_view mark;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class CategoryMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(CategoryMark, FirstKeywordInTableOrderDecides) {
    EXPECT_EQ(app::category_mark(GetParam().name), GetParam().mark);
}

// Keywords match anywhere in the name and in either case, Cyrillic included: "HardSurvival"
// matches in its middle. When two match, the order of the table decides and not the position in
// the name. A name with no keyword, or an empty one, gets the gamepad.
INSTANTIATE_TEST_SUITE_P(Names, CategoryMark,
                         ::testing::Values(MarkCase{"SkyTech", "⚙"},            // "tech" before "sky"
                                           MarkCase{"NovaCraft", "⚙"},
                                           MarkCase{"Выживание", "⚔"},          // the capital folds too
                                           MarkCase{"HardSurvival", "⚔"},
                                           MarkCase{"Survival Magic", "⚔"},     // "surv" before "magic"
                                           MarkCase{"ArcanumLand", "🔥"},
                                           MarkCase{"МАГИЯ", "🔥"},
                                           MarkCase{"SkyBlock", "🧊"},
                                           MarkCase{"BLOCKWORLD", "🧊"},
                                           MarkCase{"Test server", "🧪"},
                                           MarkCase{"Skyward test", "🧊"},      // "sky" before "test"
                                           MarkCase{"Квартал", "🎮"},
                                           MarkCase{"", "🎮"}));

struct StatusCase {
    std::string status;
    bool online;
    std::int32_t players, max;
    ServerStatus want;
    std::string words;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status << (c.online ? " online" : " offline"); }

class Status : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Status, ExactStatusBeforeOnlineFlag) {
    const auto& c = GetParam();
    // Designated initialisers have to follow the order in which the fields are declared; the
    // fields left out keep their defaults.
    const app::ServerDisplay row{.status = c.status, .online_players = c.players, .max_players = c.max, .online = c.online};
    EXPECT_EQ(app::server_status(row), GetParam().want);
    EXPECT_EQ(app::status_words(row), GetParam().words);
}

// Maintenance and coming soon win whatever the flag says, but need the exact spelling:
// "maintenance" falls through to the flag and shows "12 / 100". The word "ONLINE" does not make a
// row online, so with the flag off it reads as offline.
INSTANTIATE_TEST_SUITE_P(Rows, Status,
                         ::testing::Values(StatusCase{"MAINTENANCE", true, 12, 100, ServerStatus::Maintenance, "Техработы"},
                                           StatusCase{"COMING_SOON", true, 12, 100, ServerStatus::ComingSoon, "Скоро"},
                                           StatusCase{"COMING_SOON", false, 0, 0, ServerStatus::ComingSoon, "Скоро"},
                                           StatusCase{"maintenance", true, 12, 100, ServerStatus::Online, "12 / 100"},
                                           StatusCase{"ONLINE", false, 12, 100, ServerStatus::Offline, "Офлайн"},
                                           StatusCase{"ONLINE", true, 0, 0, ServerStatus::Online, "0 / 0"}));

TEST(PlayStateOfRow, ComparesTheRunningGameByExactName) {
    test::Harness h;
    app::Launcher& s = h.app();
    // The names differ in the case of one letter, which is enough to make them two servers: the
    // second row must not offer to stop the first one's game.
    const app::ServerDisplay sky{.name = "Skyward"}, other{.name = "skyward"};
    EXPECT_EQ(app::play_state(s, sky), PlayState::Play);
    s.running_game = app::RunningGame{.server_name = "Skyward"};
    EXPECT_EQ(app::play_state(s, sky), PlayState::Stop);
    EXPECT_EQ(app::play_state(s, other), PlayState::OtherRunning);
}

TEST(ServerPicture, DownloadedUnderTheExactAddressElseTheEmbeddedOne) {
    test::Harness h;
    app::Launcher& s = h.app();
    const ui::ImageHandle downloaded = app::fake::Pictures::one_pixel();
    // Downloaded pictures are looked up by their full address as text.
    s.content_images["https://cdn/sky.png"] = downloaded;
    const ui::ImageHandle fallback = app::server_picture(s, app::ServerDisplay{});
    // The two handles must differ, or the comparisons below could not tell which picture was
    // chosen.
    EXPECT_NE(fallback, downloaded);
    EXPECT_EQ(app::server_picture(s, app::ServerDisplay{.hero_image_url = "https://cdn/sky.png"}), downloaded);
    // The query makes it another key, so a picture already held for the plain address is not
    // reused.
    EXPECT_EQ(app::server_picture(s, app::ServerDisplay{.hero_image_url = "https://cdn/sky.png?v=2"}), fallback);
    EXPECT_EQ(app::server_picture(s, app::ServerDisplay{.hero_image_url = "https://cdn/other.png"}), fallback);
}

struct KeptCase {
    std::size_t total, kept;
    // The height that the blank has to fill so that the page does not shrink when a filter hides
    // rows.
    float space;
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.kept << " of " << c.total; }

class KeptHeight : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptHeight, BlankKeepsTheUnfilteredRows) {
    EXPECT_FLOAT_EQ(app::kept_list_height(GetParam().total, GetParam().kept), GetParam().space);
}

// Two entries share a row and an empty result still takes one row for the note. The expected
// heights fit 42 for each lost row, less 10. From 9 to 6 entries, 5 rows become 3: 2 × 42 − 10 =
// 74. From 9 to 1 it is 4 × 42 − 10 = 158. From 9 to 8 one row goes, giving 32. With no row lost,
// as from 2 to 0, the height is 0.
INSTANTIATE_TEST_SUITE_P(Lists, KeptHeight,
                         ::testing::Values(KeptCase{9, 1, 158},  // five rows shrink to one
                                           KeptCase{9, 0, 158},  // the note takes the one row
                                           KeptCase{9, 9, 0}, KeptCase{9, 8, 32}, KeptCase{9, 6, 74},
                                           KeptCase{2, 0, 0}, KeptCase{0, 0, 0}, KeptCase{3, 1, 32}));

TEST(WorldBorder, SquareWithTheMultiplicationSign) {
    EXPECT_EQ(app::world_border_text(10000), "10000×10000 блоков");
    // The sign is written as an escape here and as a character above, so both spellings must give
    // the same bytes.
    EXPECT_EQ(app::world_border_text(5000), "5000\u00d75000 блоков");
}

TEST(SelectedRow, OutsideTheCatalogueIsNone) {
    test::Harness h;
    app::Launcher& s = h.app();
    s.servers = {app::ServerDisplay{.name = "A"}, app::ServerDisplay{.name = "B"}};
    // With two rows, 1 is the last valid index and 2 the first one outside.
    s.selected_server = 1;
    ASSERT_NE(app::selected_row(s), nullptr);
    EXPECT_EQ(app::selected_row(s)->name, "B");
    s.selected_server = 2;
    // An index past the end gives null and is not moved to the last row, so callers have to check
    // before they read.
    EXPECT_EQ(app::selected_row(s), nullptr);
}

}  // namespace
}  // namespace qm
