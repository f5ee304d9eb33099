// The catalogue, server page, news, pictures, reconnect and monitoring arms on the harness: offline mode, the
// selection, the pending launch, the server page and its answers, the optional-mod choices, news paging, the
// article answers, the picture filter, the reconnect countdown and batch, and the monitoring figures.
#include <gtest/gtest.h>

#include "app/harness.hpp"
#include "support/log_capture.hpp"

namespace qm {
namespace {

using app::Tab;
using app::ToastKind;
namespace fx = app::fx;
namespace msg = app::msg;
using Strings = std::vector<std::string>;

// The name is built before the slug is moved from; the other way round it would read an emptied
// string. Rows start online with no player figures, which the monitoring cases use to tell whether
// anything was applied.
api::CatalogServerItem server(std::string slug, std::int64_t id = 0, std::optional<std::string> hero = std::nullopt) {
    api::CatalogServerItem item;
    item.id = id;
    item.name = "Server " + slug;
    item.slug = std::move(slug);
    item.hero_image_url = std::move(hero);
    item.status = "ONLINE";
    item.is_online = true;
    return item;
}

// Ids count up from 1 in list order, so "b" in {"a", "b", "c"} has id 2. The monitoring cases
// match on that number.
std::vector<api::CatalogServerItem> servers(const Strings& slugs) {
    std::vector<api::CatalogServerItem> out;
    std::int64_t id = 1;
    for (const auto& slug : slugs) out.push_back(server(slug, id++));
    return out;
}

Strings slugs_of(const std::vector<app::ServerDisplay>& rows) {
    Strings out;
    for (const auto& r : rows) out.push_back(r.slug);
    return out;
}

api::NewsArticleItem article(std::string slug, std::optional<std::string> image = std::nullopt) {
    api::NewsArticleItem a;
    a.slug = std::move(slug);
    a.image_url = std::move(image);
    return a;
}

// Writes the signed-in state directly, without running a sign-in, so no effects or counters come
// along with it. Passing nullopt gives a player with a profile but no token.
void sign_in(test::Harness& h, std::optional<std::string> token = "access-token") {
    h.app().profile = api::Profile{"uuid-steve", "Steve", std::nullopt};
    h.app().access_token = std::move(token);
}

// Effects are compared with the normalized address, because that is the form the application puts
// into them and not the text of the setting.
std::string api_url(test::Harness& h) { return h.app().config.normalized_api_url(); }

// The toasts as "text" for errors and "[kind] text" for the others.
Strings toast_texts(test::Harness& h) {
    // Since the kind is part of the text for everything but errors, an expected string without
    // brackets also checks that the toast is an error.
    Strings out;
    for (const auto& t : h.app().toasts)
        out.push_back(t.kind == ToastKind::Error ? t.text : "[" + std::to_string(int(t.kind)) + "] " + t.text);
    return out;
}

// ---- offline mode ----

struct OfflineCase {
    std::string name;
    // True when a successful answer with two rows comes before the failure.
    bool rows_held;
    api::ApiError error;
    bool offline;
};
void PrintTo(const OfflineCase& c, std::ostream* os) { *os << c.name; }

class CatalogueFailure : public ::testing::TestWithParam<OfflineCase> {};

TEST_P(CatalogueFailure, GoesOfflineOnlyOnAConnectionErrorWithNoRowsHeld) {
    test::Harness h;
    if (GetParam().rows_held) h.send(msg::ServersLoaded{servers({"a", "b"})});
    // A marker value: going offline starts a full countdown of 5, while an answer that leaves the
    // mode alone must leave the 2 in place.
    h.app().reconnect_countdown = 2;
    EXPECT_TRUE(h.send(msg::ServersLoaded{err(GetParam().error)}).is_none());
    EXPECT_EQ(h.app().offline, GetParam().offline);
    EXPECT_EQ(h.app().reconnect_countdown, GetParam().offline ? 5 : 2);
    EXPECT_EQ(h.app().servers.size(), GetParam().rows_held ? 2u : 0u) << "old rows stay";
    // Neither kind of failure raises a toast here, not even the rejection with a text of its own.
    EXPECT_TRUE(h.app().toasts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, CatalogueFailure,
    ::testing::Values(OfflineCase{"connection_while_empty", false, api::ApiError::connection(), true},
                      OfflineCase{"connection_with_rows", true, api::ApiError::connection(), false},
                      OfflineCase{"rejection_while_empty", false, api::ApiError::rejected("Доступ закрыт"), false}),
    [](const auto& info) { return info.param.name; });

TEST(Catalogue, EverySuccessfulAnswerLeavesOfflineModeAndReplacesTheRows) {
    test::Harness h;
    h.send(msg::ServersLoaded{err(api::ApiError::connection())});
    ASSERT_TRUE(h.app().offline);
    h.send(msg::ServersLoaded{servers({"a", "b", "c"})});
    EXPECT_FALSE(h.app().offline);
    EXPECT_EQ(slugs_of(h.app().servers), (Strings{"a", "b", "c"}));
    // An empty list is still a successful answer. It clears the rows and must not be mistaken for
    // a lost connection.
    h.send(msg::ServersLoaded{std::vector<api::CatalogServerItem>{}});
    EXPECT_TRUE(h.app().servers.empty());
    EXPECT_FALSE(h.app().offline);
}

// The selection is kept as an index and not as a slug, so a new answer can leave it pointing past
// the end.
struct SelectionCase {
    std::string name;
    std::size_t selected;
    std::size_t rows;
    std::size_t after;
};
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class CatalogueSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(CatalogueSelection, FallsBackToTheFirstRowWhenBeyondTheNewRows) {
    test::Harness h;
    // Set before any rows exist, so the answer below is the first thing that can check it against
    // a row count.
    h.app().selected_server = GetParam().selected;
    Strings slugs;
    for (std::size_t i = 0; i < GetParam().rows; ++i) slugs.push_back("s" + std::to_string(i));
    h.send(msg::ServersLoaded{servers(slugs)});
    EXPECT_EQ(h.app().selected_server, GetParam().after);
}

// The last valid index is rows - 1: 2 of 3 rows stays, while 2 of 2 rows is one past the end and
// becomes 0. With an empty answer the result is also 0, so an index of 0 does not prove that a row
// exists.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueSelection,
                         ::testing::Values(SelectionCase{"inside_stays", 1, 2, 1}, SelectionCase{"last_row_stays", 2, 3, 2},
                                           SelectionCase{"just_beyond", 2, 2, 0}, SelectionCase{"far_beyond", 7, 3, 0},
                                           SelectionCase{"empty_answer", 1, 0, 0}),
                         [](const auto& info) { return info.param.name; });

// ---- the pending launch ----

struct PendingCase {
    std::string name;
    bool signed_in;
    Strings rows;
    // What must be left of the requested slug after the answer; nullopt means it has been used up.
    std::optional<std::string> still_pending;
    std::size_t selected;
    Strings toasts;
};
void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

class PendingLaunch : public ::testing::TestWithParam<PendingCase> {};

TEST_P(PendingLaunch, IsTakenOutByTheFirstSignedInAnswerOnly) {
    const auto& c = GetParam();
    test::Harness h;
    // The arguments must be in place before boot, which is where the slug to launch is read from
    // them.
    h.system.args = {"quillmarsh-launcher", "--launch=beta"};
    (void)h.boot();
    ASSERT_EQ(h.app().pending_launch, "beta");
    // Signing in comes after boot and before the answer, so the pending slug is already held when
    // the catalogue arrives.
    if (c.signed_in) sign_in(h);
    h.send(msg::ServersLoaded{servers(c.rows)});
    EXPECT_EQ(h.app().pending_launch, c.still_pending);
    EXPECT_EQ(h.app().selected_server, c.selected);
    EXPECT_EQ(toast_texts(h), c.toasts);

    // A second answer repeats nothing.
    h.app().selected_server = 0;
    // The index was put back to 0 just before, so a slug that was still acted on would move it to
    // 1 again in the case where it was found.
    h.send(msg::ServersLoaded{servers(c.rows)});
    EXPECT_EQ(toast_texts(h), c.toasts);
    EXPECT_EQ(h.app().pending_launch, c.still_pending);
    EXPECT_EQ(h.app().selected_server, 0u) << "nothing selected again";
}

// With rows alpha, beta, beta the first match is index 1. When signed in, a slug that is not in
// the catalogue is used up too, after one toast. When signed out the slug is kept and nothing is
// said, whether or not a row matches.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, PendingLaunch,
    ::testing::Values(
        PendingCase{"signed_in_found_selects_the_first_such_row", true, {"alpha", "beta", "beta"}, std::nullopt, 1, {}},
        PendingCase{"signed_in_missing_says_so_once", true, {"alpha"}, std::nullopt, 0,
                    {"Сервер 'beta' не найден в каталоге"}},
        PendingCase{"signed_out_found_waits", false, {"alpha", "beta"}, "beta", 0, {}},
        PendingCase{"signed_out_missing_waits", false, {"alpha"}, "beta", 0, {}}),
    [](const auto& info) { return info.param.name; });

TEST(PendingLaunch, ASlugReceivedSignedOutIsHonouredByTheFirstAnswerAfterSignIn) {
    test::Harness h;
    // The slug comes as a separate argument here, where the cases above use the form with an
    // equals sign.
    h.system.args = {"quillmarsh-launcher", "--launch", "beta"};
    (void)h.boot();
    // This answer arrives before there is a profile, so it must leave the slug waiting although a
    // row matches.
    h.send(msg::ServersLoaded{servers({"alpha", "beta"})});
    sign_in(h);
    h.send(msg::ServersLoaded{servers({"beta", "alpha"})});
    EXPECT_FALSE(h.app().pending_launch);
    // Beta is row 0 in this answer. The cleared slug together with the absence of a toast shows
    // that it was found and not given up.
    EXPECT_EQ(h.app().selected_server, 0u);
    EXPECT_TRUE(h.app().toasts.empty());
}

// ---- the selection and the server page ----

TEST(ServerPage, SelectingNeedsAProfileAndARowInRange) {
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a", "b"})});
    // Without a profile the message is ignored, and the selection stays at its starting value.
    h.send(msg::ServerSelected{1});
    EXPECT_EQ(h.app().selected_server, 0u) << "signed out";
    sign_in(h);
    h.send(msg::ServerSelected{1});
    EXPECT_EQ(h.app().selected_server, 1u);
    // Two rows allow 0 and 1. An index of 2 is ignored and the former choice kept; it is not
    // pulled back to a valid row.
    h.send(msg::ServerSelected{2});
    EXPECT_EQ(h.app().selected_server, 1u) << "out of range";
}

TEST(ServerPage, TabsAreOnlyForASignedInPlayerAndClearTheStatus) {
    test::Harness h;
    // The status is cleared even by a tab choice that is refused, so the two effects of the
    // message are checked apart.
    h.app().status_message = "Подключаемся к QuillMarsh…";
    h.send(msg::TabSelected{Tab::Servers});
    EXPECT_EQ(h.app().current_tab, Tab::Auth);
    EXPECT_EQ(h.app().status_message, "");
    sign_in(h);
    h.send(msg::TabSelected{Tab::Settings});
    EXPECT_EQ(h.app().current_tab, Tab::Settings);
}

// The hints are in gigabytes and the expected setting is in megabytes, so each case also covers
// the conversion by 1024.
struct MemoryHintCase {
    std::string name;
    std::optional<std::int32_t> recommended;
    std::optional<std::int32_t> minimum;
    std::uint16_t ram_mb;
};
void PrintTo(const MemoryHintCase& c, std::ostream* os) { *os << c.name; }

class ServerPageOpen : public ::testing::TestWithParam<MemoryHintCase> {};

TEST_P(ServerPageOpen, LoadsTheRowsSettingsResetsThePageAndFetchesTheDetail) {
    test::Harness h;
    // The slash in the slug must reach the effects unencoded. Turning it into a single path
    // segment is the runner's work.
    auto item = server("north/1", 11);
    item.recommended_ram_gb = GetParam().recommended;
    item.minimum_ram_gb = GetParam().minimum;
    h.send(msg::ServersLoaded{std::vector<api::CatalogServerItem>{server("first", 10), item}});
    sign_in(h, "the-token");
    // These four values stand for what an earlier page left behind. Opening a page must reset each
    // of them, or the new server would show another's detail, search or order.
    h.app().server_detail = api::CatalogServerDetail{};
    h.app().server_detail_mods_tab = true;
    h.app().mod_search = "jei";
    h.app().mod_sort = app::ModSort::AddonsFirst;

    h.app().config.game_directory = "/games/qm";
    auto task = h.send(msg::OpenServerDetail{1});
    // A reference, so the checks further down see the state as it is after the settings have been
    // read.
    const auto& s = h.app();
    EXPECT_EQ(s.selected_server, 1u);
    // The row's settings are read with the memory hint, for this opening.
    const auto read = h.only<fx::LoadServerSettings>(task);
    // The hint travels in gigabytes, so 6144 MB is expected as 6. The read carries the number of
    // this opening, by which its answer is later accepted or dropped.
    EXPECT_EQ(read, (fx::LoadServerSettings{"/games/qm", "north/1", GetParam().ram_mb / 1024,
                                            msg::ServerSettingsFor::ServerPage, s.server_detail_request}));
    EXPECT_FALSE(s.server_config) << "none until the read answers";
    // Runs only the settings read and feeds its answer back. Nothing is stored for this row, so
    // the settings that arrive take their memory from the hint.
    EXPECT_TRUE(h.settle(app::Task::effect(read)).is_none());
    ASSERT_TRUE(s.server_config);
    EXPECT_EQ(s.server_config->ram_mb, GetParam().ram_mb);
    EXPECT_FALSE(s.server_detail);
    // Still loading, because the detail request has not been answered; the settings arriving first
    // do not end it.
    EXPECT_TRUE(s.server_detail_loading);
    EXPECT_FALSE(s.server_detail_mods_tab);
    EXPECT_EQ(s.mod_search, "");
    EXPECT_EQ(s.mod_sort, app::ModSort::NameAsc);
    EXPECT_EQ(s.current_tab, Tab::ServerDetail);
    auto fetch = h.only<fx::FetchServerDetail>(task);
    EXPECT_EQ(fetch.base_url, api_url(h));
    EXPECT_EQ(fetch.slug, "north/1");
    EXPECT_EQ(fetch.access_token, "the-token");
}

// A recommendation of 6 wins over a minimum of 3. Without one the minimum counts, giving 3072 MB,
// and with neither the value falls back to 4 GB, which is 4096 MB.
INSTANTIATE_TEST_SUITE_P(ServerPage, ServerPageOpen,
                         ::testing::Values(MemoryHintCase{"recommended_wins", 6, 3, 6 * 1024},
                                           MemoryHintCase{"minimum_without_recommended", std::nullopt, 3, 3 * 1024},
                                           MemoryHintCase{"default_minimum", std::nullopt, std::nullopt, 4 * 1024}),
                         [](const auto& info) { return info.param.name; });

TEST(ServerPage, OpeningNeedsAProfileAndARowInRange) {
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a"})});
    EXPECT_TRUE(h.send(msg::OpenServerDetail{0}).is_none());
    EXPECT_FALSE(h.app().server_config);
    sign_in(h, std::nullopt);
    // There is one row, so index 1 is out of range: no effect is started and the tab does not
    // change.
    EXPECT_TRUE(h.send(msg::OpenServerDetail{1}).is_none());
    EXPECT_EQ(h.app().current_tab, Tab::Auth);
    // A profile is enough to open the page. The token is optional and is simply left out of the
    // request.
    auto fetch = h.only<fx::FetchServerDetail>(h.send(msg::OpenServerDetail{0}));
    EXPECT_FALSE(fetch.access_token) << "no token held, none sent";
}

TEST(ServerPage, OnlyTheAnswerToTheLatestOpeningIsKept) {
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a", "b"})});
    sign_in(h);
    // Each opening gets its own request number, even while an earlier one is unanswered. That
    // number, and not the order of arrival, decides which answer counts.
    auto for_a = h.only<fx::FetchServerDetail>(h.send(msg::OpenServerDetail{0}));
    auto for_b = h.only<fx::FetchServerDetail>(h.send(msg::OpenServerDetail{1}));
    ASSERT_NE(for_a.request, for_b.request);

    api::CatalogServerDetail a_page;
    a_page.slug = "a";
    // Opening b made the number held by for_a stale. Its answer is dropped whole and must not end
    // the loading state either, since b's answer is still to come.
    h.answer(for_a, a_page);
    EXPECT_FALSE(h.app().server_detail) << "a's mods on b's page";
    EXPECT_TRUE(h.app().server_detail_loading);
    h.answer(for_a, err(api::ApiError::rejected("Сервер недоступен")));
    EXPECT_TRUE(h.app().toasts.empty()) << "an old failure says nothing";

    // The same failure under the current number does count: it ends the loading and shows one
    // error toast.
    h.answer(for_b, err(api::ApiError::rejected("Сервер недоступен")));
    EXPECT_FALSE(h.app().server_detail_loading);
    ASSERT_EQ(h.app().toasts.size(), 1u);
    EXPECT_EQ(h.app().toasts[0].text, "Сервер недоступен");
    EXPECT_EQ(h.app().toasts[0].kind, ToastKind::Error);

    api::CatalogServerDetail b_page;
    b_page.slug = "b";
    // Opening the same row again asks anew, so the detail can be loaded after a failure.
    auto again = h.only<fx::FetchServerDetail>(h.send(msg::OpenServerDetail{1}));
    h.answer(again, b_page);
    EXPECT_EQ(h.app().server_detail, b_page);
    EXPECT_FALSE(h.app().server_detail_loading);
}

// The settings read for a page left since belong to no page shown now: only the latest opening's are taken.
TEST(ServerPage, OnlyTheSettingsReadForTheLatestOpeningAreKept) {
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a", "b"})});
    sign_in(h);
    const auto for_a = h.only<fx::LoadServerSettings>(h.send(msg::OpenServerDetail{0}));
    const auto for_b = h.only<fx::LoadServerSettings>(h.send(msg::OpenServerDetail{1}));
    config::ServerConfig a_choices, b_choices;
    // The two sets of choices name different mods, so settings taken from the wrong answer would
    // be seen at once.
    a_choices.optional_mods = {{"minimap", true}};
    b_choices.optional_mods = {{"shaders", true}};
    EXPECT_TRUE(h.answer(for_a, a_choices).is_none());
    // Opening a page clears the old settings, so there is nothing to show until the read for b
    // answers.
    EXPECT_FALSE(h.app().server_config) << "a's choices on b's page";
    EXPECT_TRUE(h.answer(for_b, b_choices).is_none());
    EXPECT_EQ(h.app().server_config, b_choices);
}

TEST(ServerPage, OptionalModChoicesAreSavedForTheServerWhosePageWasOpened) {
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a", "b"})});
    sign_in(h);
    // The save must carry this directory, since the effect holds all that the write needs.
    h.app().config.game_directory = "/games/qm";
    (void)h.send_settled(msg::OpenServerDetail{0});
    // The catalogue comes back reordered: the selected index now names b.
    h.send(msg::ServersLoaded{servers({"b", "a"})});
    (void)h.send_settled(msg::OptionalModToggled{"shaders", false});
    (void)h.send_settled(msg::OptionalModToggled{"minimap", true});
    // Sent without settling, so the save effect can be examined before the write takes place.
    const app::Task last = h.send(msg::OptionalModToggled{"shaders", true});

    // Shaders was set to false and then to true, so the later choice replaces the earlier one.
    // Minimap stays, because every save writes the whole set and not only the mod just toggled.
    const std::map<std::string, bool> choices{{"minimap", true}, {"shaders", true}};
    const auto save = h.only<fx::SaveServerSettings>(last);
    // Index 0 now belongs to b, yet the save goes to a. The page remembers its server by slug, so
    // a reordered catalogue cannot send choices to another server.
    EXPECT_EQ(save.slug, "a");
    EXPECT_EQ(save.game_dir, "/games/qm");
    EXPECT_EQ(save.settings.optional_mods, choices);
    EXPECT_TRUE(h.settle(last).is_none());
    // Counted before the subscript below, because operator[] on the map would create an entry for
    // a slug that was never saved.
    ASSERT_EQ(h.server_settings.stored.count("a"), 1u);
    EXPECT_EQ(h.server_settings.stored["a"].optional_mods, choices);
    EXPECT_EQ(h.server_settings.stored.count("b"), 0u);
    EXPECT_EQ(h.app().server_config->optional_mods, choices);
}

TEST(ServerPage, OptionalModChoicesNeedALoadedPageAndSurviveAFailedWrite) {
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a"})});
    sign_in(h);
    // No page has been opened, so there are no settings to change: the choice is dropped and
    // nothing is written.
    h.send(msg::OptionalModToggled{"shaders", false});
    EXPECT_TRUE(h.server_settings.stored.empty());
    EXPECT_FALSE(h.app().server_config);

    (void)h.send_settled(msg::OpenServerDetail{0});
    // Set only after the page has loaded, so that the write is the step that fails and not the
    // opening.
    h.server_settings.save_error = config::IoError::general("нет доступа");
    test::LogCapture log;
    const app::Task save = h.send(msg::OptionalModToggled{"shaders", false});
    EXPECT_EQ(h.count<fx::SaveServerSettings>(save), 1u);
    EXPECT_TRUE(h.settle(save).is_none());
    // The choice stays in memory although it did not reach the disk. The player sees no toast; the
    // failure goes to the log as a warning.
    EXPECT_EQ(h.app().server_config->optional_mods.at("shaders"), false);
    EXPECT_TRUE(h.app().toasts.empty());
    EXPECT_TRUE(log.contains("WARN Не удалось сохранить настройки сервера a: нет доступа")) << log.text();
}

TEST(ServerPage, SubTabSearchAndOrderAreStoredAsSent) {
    test::Harness h;
    h.send(msg::ServerDetailTabSelected{true});
    // The text is stored with its spaces and capitals. Any trimming or folding of case is left to
    // whoever uses it.
    h.send(msg::ModSearchChanged{"  Журнал "});
    h.send(msg::ModSortSelected{app::ModSort::ModsFirst});
    EXPECT_TRUE(h.app().server_detail_mods_tab);
    EXPECT_EQ(h.app().mod_search, "  Журнал ");
    EXPECT_EQ(h.app().mod_sort, app::ModSort::ModsFirst);
}

// ---- pictures ----

TEST(Pictures, TheFilterSkipsBlankLoadedAndRepeatedAddressesAndKeepsSpaces) {
    test::Harness h;
    // The filter takes an address as loaded when it is a key of this map.
    h.app().content_images["https://cdn/loaded.png"] = app::fake::Pictures::one_pixel();
    // Kept are a, f and h. Skipped are b and c as blank, d for having no address, e as loaded and
    // g as a repeat of a. The addresses of f and h differ only in their spaces, yet count as two,
    // because the text is compared as it stands.
    std::vector<api::CatalogServerItem> items{
        server("a", 1, "https://cdn/a.png"),  server("b", 2, "   "),
        server("c", 3, ""),                   server("d", 4, std::nullopt),
        server("e", 5, "https://cdn/loaded.png"), server("f", 6, " https://cdn/f.png "),
        server("g", 7, "https://cdn/a.png"),  server("h", 8, "https://cdn/f.png")};
    auto task = h.send(msg::ServersLoaded{items});
    auto load = h.only<fx::LoadContentImages>(task);
    EXPECT_EQ(load.base_url, api_url(h));
    // The order is that of first appearance in the rows.
    EXPECT_EQ(load.addresses, (Strings{"https://cdn/a.png", " https://cdn/f.png ", "https://cdn/f.png"}));
}

TEST(Pictures, NothingLeftToLoadGivesNoTask) {
    test::Harness h;
    h.app().content_images["https://cdn/loaded.png"] = app::fake::Pictures::one_pixel();
    // A loaded address, one of only white space and none at all. With nothing left the answer must
    // give no task, not a load effect with an empty list.
    std::vector<api::CatalogServerItem> items{server("a", 1, "https://cdn/loaded.png"), server("b", 2, " \t"),
                                              server("c", 3)};
    EXPECT_TRUE(h.send(msg::ServersLoaded{items}).is_none());
}

// A built-in picture comes from its job like any other (the runner's tests cover that it needs no request).
TEST(Pictures, ADecodedPictureIsFiledUnderItsAddressAndAFailureFilesNothing) {
    test::Harness h;
    const auto picture = app::fake::Pictures::one_pixel();
    h.send(msg::ContentImageLoaded{" https://cdn/a.png", picture});
    // An empty address is not filed even with a good picture, as no row could ask for it.
    h.send(msg::ContentImageLoaded{"", picture});
    // A failure leaves no entry behind, so the address does not count as loaded the next time the
    // filter runs.
    h.send(msg::ContentImageLoaded{"https://cdn/missing.png", err(api::ApiError::connection())});

    const auto& images = h.app().content_images;
    // A count of one covers both the empty key and the failed download. The leading space is part
    // of the key that was filed.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.at(" https://cdn/a.png"), picture);

    const auto newer = app::fake::Pictures::one_pixel();
    h.send(msg::ContentImageLoaded{" https://cdn/a.png", newer});
    EXPECT_EQ(h.app().content_images.at(" https://cdn/a.png"), newer) << "a later answer replaces the picture";
}

// ---- news ----

TEST(News, OpeningTheListFetchesTheCurrentPageUnlessOneIsLoading) {
    test::Harness h;
    // The list opens on the page last shown, so the fetch must ask for 2 and not for the first
    // page.
    h.app().news_page = 2;
    h.app().news_page_items = {article("old")};
    h.app().news_page_error = "Ошибка";
    auto fetch = h.only<fx::FetchNewsPage>(h.send(msg::OpenNews{}));
    EXPECT_EQ(fetch, (fx::FetchNewsPage{api_url(h), 2}));
    EXPECT_EQ(h.app().current_tab, Tab::News);
    EXPECT_TRUE(h.app().news_page_loading);
    // The old items and the old error go as soon as the fetch starts, so neither is shown as if it
    // belonged to the page being loaded.
    EXPECT_TRUE(h.app().news_page_items.empty());
    EXPECT_FALSE(h.app().news_page_error);

    // The fetch above is still unanswered. Opening the list again only changes the tab and does
    // not ask for the same page twice.
    h.app().current_tab = Tab::Dashboard;
    EXPECT_TRUE(h.send(msg::OpenNews{}).is_none());
    EXPECT_EQ(h.app().current_tab, Tab::News);
    // A page asked for by hand is fetched even then.
    EXPECT_EQ(h.only<fx::FetchNewsPage>(h.send(msg::LoadNewsPage{3})).page, 3u);
    EXPECT_EQ(h.app().news_page, 3u);
}

// Pages count from 0 and hold six articles, which gives the last page for a total.
struct PagingCase {
    std::string name;
    std::uint64_t page;
    std::uint64_t total;
    std::optional<std::uint64_t> reloaded;  // the page fetched instead, if any
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class NewsPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(NewsPaging, APageBeyondTheEndIsReplacedByTheLastOne) {
    const auto& c = GetParam();
    test::Harness h;
    (void)h.send(msg::LoadNewsPage{c.page});
    // The answer brings an article even where the page lies beyond the end, so the test can tell
    // that it is dropped together with its picture.
    std::vector<api::NewsArticleItem> items{article("n1", "https://cdn/n1.png")};
    auto task = h.send(msg::NewsPageLoaded{c.page, api::NewsListResponse{items, c.total}});
    EXPECT_EQ(h.app().news_total, c.total);
    // A page beyond the end starts a new fetch and stays in the loading state, while a valid one
    // is stored and its pictures are asked for.
    if (c.reloaded) {
        EXPECT_EQ(h.only<fx::FetchNewsPage>(task).page, *c.reloaded);
        EXPECT_EQ(h.app().news_page, *c.reloaded);
        EXPECT_TRUE(h.app().news_page_loading);
        EXPECT_TRUE(h.app().news_page_items.empty());
        // Pictures of a page that will not be shown must not be downloaded.
        EXPECT_EQ(h.count<fx::LoadContentImages>(task), 0u);
    } else {
        EXPECT_EQ(h.app().news_page, c.page);
        EXPECT_FALSE(h.app().news_page_loading);
        EXPECT_EQ(h.app().news_page_items, items);
        EXPECT_EQ(h.only<fx::LoadContentImages>(task).addresses, (Strings{"https://cdn/n1.png"}));
    }
}

// Thirteen articles fill pages 0 to 2, so page 5 becomes 2. Twelve fill exactly 0 and 1, so page 2
// becomes 1. With a total of zero page 0 is accepted as it is; replacing it by itself would fetch
// without end.
INSTANTIATE_TEST_SUITE_P(News, NewsPaging,
                         ::testing::Values(PagingCase{"thirteen_articles_page_five", 5, 13, 2},
                                           PagingCase{"thirteen_articles_last_page", 2, 13, std::nullopt},
                                           PagingCase{"twelve_articles_page_two", 2, 12, 1},
                                           PagingCase{"total_zero_page_zero", 0, 0, std::nullopt},
                                           PagingCase{"total_zero_page_four", 4, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(News, AnAnswerForAnotherPageIsDroppedAndAnErrorIsKeptAsText) {
    test::Harness h;
    (void)h.send(msg::LoadNewsPage{1});
    (void)h.send(msg::LoadNewsPage{2});
    // The page asked for last is 2, so the answer for page 1 is dropped as a whole. Its total of
    // 40 is not taken either, and the loading state stays.
    EXPECT_TRUE(h.send(msg::NewsPageLoaded{1, api::NewsListResponse{{article("x")}, 40}}).is_none());
    EXPECT_TRUE(h.app().news_page_loading);
    EXPECT_TRUE(h.app().news_page_items.empty());
    EXPECT_EQ(h.app().news_total, 0u);

    // An error for the current page ends the loading and is kept as text for the page itself.
    h.send(msg::NewsPageLoaded{2, err(api::ApiError::connection())});
    EXPECT_FALSE(h.app().news_page_loading);
    EXPECT_EQ(h.app().news_page_error, "Ошибка соединения с сервером");
}

TEST(News, AnArticleAnswerCountsOnlyForTheArticleOpenedLast) {
    test::Harness h;
    // A leftover from an earlier article, which opening a new one must clear.
    h.app().article_error = "old";
    auto first = h.only<fx::FetchNewsArticle>(h.send(msg::OpenNewsArticle{"new year/2"}));
    EXPECT_EQ(first, (fx::FetchNewsArticle{api_url(h), "new year/2"}));
    EXPECT_EQ(h.app().current_tab, Tab::NewsArticle);
    EXPECT_FALSE(h.app().article_error);
    auto second = h.only<fx::FetchNewsArticle>(h.send(msg::OpenNewsArticle{"winter"}));

    // The first article's answer comes after the second was opened. It changes nothing and starts
    // no picture download.
    EXPECT_TRUE(h.answer(first, article("new year/2", "https://cdn/ny.png")).is_none());
    EXPECT_FALSE(h.app().selected_article);
    auto task = h.answer(second, article("winter", "https://cdn/w.png"));
    ASSERT_TRUE(h.app().selected_article);
    EXPECT_EQ(h.app().selected_article->slug, "winter");
    EXPECT_EQ(h.only<fx::LoadContentImages>(task).addresses, (Strings{"https://cdn/w.png"}));

    // The slug still matches the open article, so a second answer to the same request is taken.
    // Its text is shown as the server gave it.
    h.answer(second, err(api::ApiError::rejected("Статья не найдена")));
    EXPECT_EQ(h.app().article_error, "Статья не найдена");
}

TEST(News, TheDashboardNewsIsRefreshedAndItsAnswerKept) {
    test::Harness h;
    // Set by hand, so that the true checked below can come only from the refresh.
    h.app().news_loading = false;
    h.app().news_error = "Ошибка";
    auto fetch = h.only<fx::FetchDashboardNews>(h.send(msg::RefreshNews{}));
    EXPECT_EQ(fetch.base_url, api_url(h));
    EXPECT_TRUE(h.app().news_loading);
    EXPECT_FALSE(h.app().news_error);

    // Only the first article has a picture, so only one address is expected in the load that
    // follows.
    std::vector<api::NewsArticleItem> items{article("a", "https://cdn/a.png"), article("b")};
    auto task = h.answer(fetch, api::NewsListResponse{items, 9});
    EXPECT_FALSE(h.app().news_loading);
    EXPECT_EQ(h.app().news, items);
    EXPECT_EQ(h.app().news_total, 9u);
    EXPECT_EQ(h.only<fx::LoadContentImages>(task).addresses, (Strings{"https://cdn/a.png"}));

    // A failed refresh sets the error text but keeps the articles already held, so the dashboard
    // does not go blank.
    h.answer(fetch, err(api::ApiError::connection()));
    EXPECT_EQ(h.app().news_error, "Ошибка соединения с сервером");
    EXPECT_EQ(h.app().news, items);
}

// ---- reconnect ----

TEST(Reconnect, TheTickDoesNothingWhileOnline) {
    test::Harness h;
    // One tick away from a reconnect, so a tick that was counted while online would either start
    // one or change the number.
    h.app().reconnect_countdown = 1;
    EXPECT_TRUE(h.send(msg::ReconnectTimerTick{}).is_none());
    EXPECT_EQ(h.app().reconnect_countdown, 1);
}

TEST(Reconnect, WhileOfflineEveryFifthTickReconnects) {
    test::Harness h;
    h.send(msg::ServersLoaded{err(api::ApiError::connection())});
    ASSERT_TRUE(h.app().offline);
    std::vector<int> reconnects;
    // The countdown starts at 5. Ticks 1 to 4 bring it down to 1, and tick 5 reconnects and sets
    // it back to 5, so the next reconnect is at tick 10. The returned tasks are not run, so no
    // answer can end the offline mode on the way.
    for (int tick = 1; tick <= 10; ++tick)
        if (h.count<fx::FetchServers>(h.send(msg::ReconnectTimerTick{})) == 1) reconnects.push_back(tick);
    EXPECT_EQ(reconnects, (std::vector<int>{5, 10}));
    EXPECT_EQ(h.app().reconnect_countdown, 5);
    EXPECT_TRUE(h.app().offline) << "only the answers leave offline mode";
}

TEST(Reconnect, SignedOutWithAStoredSessionRestoresItFirstInTheBatch) {
    test::Harness h;
    // Stored before boot, so that the session is there from the start, as after an earlier
    // sign-in.
    h.store_session("Alex", "refresh-9", "session-client");
    (void)h.boot();
    h.app().login_in_progress = false;  // the start-up restore has answered
    // A reconnect by hand starts the countdown afresh; otherwise the timer would fire again two
    // ticks later.
    h.app().reconnect_countdown = 2;
    // A value other than zero, so the test can follow the number through the store read into the
    // restore effect.
    h.app().sign_ins_submitted = 2;
    auto task = h.send(msg::ReconnectNow{});
    EXPECT_EQ(h.app().reconnect_countdown, 5);
    // The store is read first; the restore follows its answer.
    const fx::LoadSession read{msg::SessionFor::Reconnect, 2};
    // Compared as a whole batch, so the order is checked too. The catalogue is asked for without a
    // token, because nobody is signed in yet when the batch is made.
    EXPECT_EQ(task, app::Task::batch({app::Task::effect(read),
                                      app::Task::effect(fx::FetchServers{api_url(h), std::nullopt}),
                                      app::Task::effect(fx::FetchDashboardNews{api_url(h)}),
                                      app::Task::effect(fx::CheckForUpdate{api_url(h)})}));
    const auto resume = h.only<fx::Resume>(h.settle(app::Task::effect(read)));
    EXPECT_EQ(resume.session.refresh_token, "refresh-9");
    EXPECT_EQ(resume.session.metadata.client_token, "session-client");
    EXPECT_EQ(resume.sign_ins_before, 2u) << "the sign-ins counted when the reconnect began";
    // A restore begun by a reconnect runs in the background and does not mark a sign-in as under
    // way.
    EXPECT_FALSE(h.app().login_in_progress);
}

TEST(Reconnect, SignedInNoRestoreAndTheCatalogueCarriesTheToken) {
    test::Harness h;
    // A session is stored although the player is signed in. That makes the absence of a store read
    // below a decision and not the result of an empty store.
    h.store_session("Alex");
    (void)h.boot();
    sign_in(h, "held-token");
    auto task = h.send(msg::ReconnectNow{});
    EXPECT_EQ(h.count<fx::LoadSession>(task), 0u) << "signed in: nothing to restore, the store is not read";
    EXPECT_EQ(h.count<fx::Resume>(task), 0u);
    EXPECT_EQ(h.only<fx::FetchServers>(task).access_token, "held-token");
    EXPECT_EQ(h.count<fx::FetchDashboardNews>(task), 1u);
    EXPECT_EQ(h.count<fx::CheckForUpdate>(task), 1u);
}

TEST(Reconnect, SignedOutWithoutASessionSendsNoTokenAndNoRestore) {
    test::Harness h;
    // Settled, so that the store read is answered. A restore that followed from it would then be
    // among the effects counted.
    auto task = h.send_settled(msg::ReconnectNow{});
    EXPECT_EQ(h.count<fx::Resume>(task), 0u);
    EXPECT_FALSE(h.only<fx::FetchServers>(task).access_token);
}

TEST(Reconnect, ARunAgainstABackEndThatCameBackGoesOnline) {
    test::Harness h;
    // Runs whatever follows from the answer as well, so nothing is left pending when the ticks
    // begin.
    h.run_until_idle(h.send(msg::ServersLoaded{err(api::ApiError::connection())}));
    ASSERT_TRUE(h.app().offline);
    // Prepares the answer to the next catalogue request, which stands for the back end being
    // reachable again.
    h.script<fx::FetchServers>(servers({"a", "b"}));
    // Five ticks are the full countdown, so the last one sends the catalogue request. Running its
    // answer is what ends the offline mode.
    for (int i = 0; i < 5; ++i) h.run_until_idle(h.send(msg::ReconnectTimerTick{}));
    EXPECT_FALSE(h.app().offline);
    EXPECT_EQ(slugs_of(h.app().servers), (Strings{"a", "b"}));
}

// ---- monitoring ----

TEST(Monitoring, TheTickFetchesTheFiguresWithoutAToken) {
    test::Harness h;
    // Signed in with a token on purpose: the effect compared below has only the base address, so
    // nothing of the token can travel with it.
    sign_in(h);
    EXPECT_EQ(h.only<fx::FetchMonitoring>(h.send(msg::MonitoringTimerTick{})), (fx::FetchMonitoring{api_url(h)}));
}

struct MonitoringCase {
    std::string name;
    std::vector<api::ServerMonitoringItem> items;
    std::string status;
    bool online;
    std::int32_t players;
    // False when no item names the row, in which case the values of the catalogue must remain.
    bool applied = true;
};
void PrintTo(const MonitoringCase& c, std::ostream* os) { *os << c.name; }

// The two flags are separate and optional, so a case can leave out either one. The maximum of 100
// is a marker: rows from the catalogue start at 0, and so 100 shows that an item was applied.
api::ServerMonitoringItem figures(std::int64_t id, std::string slug, std::string status, std::optional<bool> is_online,
                                  std::optional<bool> online, std::int32_t players) {
    api::ServerMonitoringItem item;
    item.id = id;
    item.slug = std::move(slug);
    item.status = std::move(status);
    item.is_online = is_online;
    item.online = online;
    item.online_players = players;
    item.max_players = 100;
    return item;
}

class MonitoringFigures : public ::testing::TestWithParam<MonitoringCase> {};

// The row under test is "b" with id 2, between two rows that no item names.
TEST_P(MonitoringFigures, AreAppliedFromTheFirstMatchingItem) {
    const auto& c = GetParam();
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a", "b", "c"})});
    // A copy and not a reference, since it has to keep the values from before the figures arrive.
    auto untouched = h.app().servers[0];
    EXPECT_TRUE(h.send(msg::MonitoringLoaded{api::MonitoringSummary{.servers = c.items}}).is_none());
    const auto& row = h.app().servers[1];
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.online, c.online);
    EXPECT_EQ(row.online_players, c.players);
    EXPECT_EQ(row.max_players, c.applied ? 100 : 0);
    EXPECT_EQ(h.app().servers[0], untouched);
}

// An item matches by id or by slug, and the first match in the list wins even when a later one has
// the right id. The exact word OFFLINE overrules both flags, while "Offline" does not. Otherwise
// is_online decides, then online, and with neither the row is offline even if its status says
// ONLINE.
INSTANTIATE_TEST_SUITE_P(
    Monitoring, MonitoringFigures,
    ::testing::Values(
        MonitoringCase{"by_id", {figures(2, "renamed", "ONLINE", true, std::nullopt, 7)}, "ONLINE", true, 7},
        MonitoringCase{"by_slug_alone", {figures(99, "b", "ONLINE", true, std::nullopt, 8)}, "ONLINE", true, 8},
        MonitoringCase{"first_in_list_order", {figures(98, "b", "ONLINE", true, false, 3),
                                               figures(2, "b", "MAINTENANCE", false, true, 4)},
                       "ONLINE", true, 3},
        MonitoringCase{"offline_word_beats_the_flag", {figures(2, "b", "OFFLINE", true, true, 5)}, "OFFLINE", false, 5},
        MonitoringCase{"is_online_beats_online", {figures(2, "b", "ONLINE", false, true, 0)}, "ONLINE", false, 0},
        MonitoringCase{"online_when_is_online_absent", {figures(2, "b", "Offline", std::nullopt, true, 1)}, "Offline",
                       true, 1},
        MonitoringCase{"neither_flag", {figures(2, "b", "ONLINE", std::nullopt, std::nullopt, 2)}, "ONLINE", false, 2},
        MonitoringCase{"no_matching_item", {figures(50, "z", "OFFLINE", false, false, 9)}, "ONLINE", true, 0, false}),
    [](const auto& info) { return info.param.name; });

TEST(Monitoring, AnErrorChangesNothing) {
    test::Harness h;
    h.send(msg::ServersLoaded{servers({"a"})});
    // A copy of all rows, so the comparison covers every field and not just the figures that
    // monitoring sets.
    auto before = h.app().servers;
    EXPECT_TRUE(h.send(msg::MonitoringLoaded{err(api::ApiError::connection())}).is_none());
    EXPECT_EQ(h.app().servers, before);
}

}  // namespace
}  // namespace qm
