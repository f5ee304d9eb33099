// The signed-in shell on the real view: where its panels lie, that each frost crop is the one under its panel,
// what its controls send, and the small rules it formats with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "assets/pictures.hpp"
#include "screens.hpp"
#include "ui/render.hpp"
#include "shell_fixture.hpp"
#include "theme/palette.hpp"
#include "ui_fixture.hpp"

namespace qm::screens {
namespace {

namespace msg = app::msg;
using app::Tab;

std::string str(const ui::Rect& r) { return fmt::format("({}, {}, {}, {})", r.x, r.y, r.width, r.height); }

// Names messages in a failure by the index of their alternative, as in "tags 3 7 ", since that
// works for each message type without a printer of its own.
std::string tags(const std::vector<app::Message>& messages) {
    std::string out;
    for (const auto& m : messages) out += fmt::format("{} ", m.index());
    return out.empty() ? "none" : "tags " + out;
}

// The frosted pictures of the glass panels, in drawing order.
std::vector<const ui::LayoutNode*> frost_layers(const Screen& s) {
    // The layers are recognised by their picture's handle: an image element that shows the frosted
    // background is one, whatever its size or place.
    const ui::ImageHandle frosted = assets::frosted_background();
    return find_all(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* image = n.element ? std::get_if<ui::ImageNode>(&n.element->kind) : nullptr;
        return image && image->handle == frosted;
    });
}

std::vector<ui::Rect> frost_bounds(const Screen& s) {
    std::vector<ui::Rect> out;
    for (const ui::LayoutNode* n : frost_layers(s)) out.push_back(n->bounds);
    return out;
}

// The name is used both in failure output and as the generated test's name, so it may hold
// letters, digits and underscores but no spaces.
struct GeometryCase {
    std::string_view name;
    Tab tab;
    std::vector<ui::Rect> panels;  // sidebar first
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

// Both panels keep 32 to the window's edges and 84 to its top: 84 + 604 = 688 = 720 − 32. The
// sidebar ends at 32 + 246 = 278, a gap of 16 follows, and the content runs from 294 to 1248 =
// 1280 − 32.
const ui::Rect kSidebar{32, 84, 246, 604};
const ui::Rect kContent{294, 84, 954, 604};

class ShellGeometry : public ::testing::TestWithParam<GeometryCase> {};

// Compares the complete list of frost rectangles, so a missing, extra or reordered layer fails as
// well as a misplaced one.
TEST_P(ShellGeometry, PanelsLieAtTheirRectanglesWithTheFrostUnderThem) {
    Screen s;
    signed_in(s, GetParam().tab);
    EXPECT_EQ(frost_bounds(s), GetParam().panels);
    // Each crop is the part of the frosted picture under the rectangle where the layout put its panel.
    for (const ui::LayoutNode* n : frost_layers(s)) {
        const ui::Rect b = n->bounds;
        // The expected crop is computed from the bounds the layout really gave, not from the
        // case's numbers. A panel that moved without its crop would show the wrong part of the
        // picture, which the rectangles alone cannot reveal.
        const assets::PixelRect want = assets::frosted_background_crop(kWindow.width, kWindow.height, b.x, b.y, b.width, b.height);
        const auto& crop = std::get<ui::ImageNode>(n->element->kind).crop;
        ASSERT_TRUE(crop.has_value()) << str(b);
        EXPECT_EQ(*crop, (ui::Rect{float(want.x), float(want.y), float(want.width), float(want.height)})) << str(b);
    }
}

// The home page splits the content area into three panels with gaps of 12: 84 + 124 + 12 = 220,
// 220 + 245 + 12 = 477 and 477 + 211 = 688, the bottom of the single panel that the other tabs
// use.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ShellGeometry,
    ::testing::Values(GeometryCase{"dashboard", Tab::Dashboard, {kSidebar, {294, 84, 954, 124}, {294, 220, 954, 245}, {294, 477, 954, 211}}},
                      GeometryCase{"auth", Tab::Auth, {kSidebar, kContent}},
                      GeometryCase{"servers", Tab::Servers, {kSidebar, kContent}},
                      GeometryCase{"server_detail", Tab::ServerDetail, {kSidebar, kContent}},
                      GeometryCase{"news", Tab::News, {kSidebar, kContent}},
                      GeometryCase{"article", Tab::NewsArticle, {kSidebar, kContent}},
                      GeometryCase{"settings", Tab::Settings, {kSidebar, kContent}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(Shell, FramedPagesSitInsideAn18PixelPaddingAndTheHomePageHasNone) {
    Screen s;
    signed_in(s, Tab::News);
    // The news page fills its frame: the frame's padding is all that lies between it and the panel.
    EXPECT_NE(node_with_text(s, "Новости", 28), nullptr);
    // Looks for a column with exactly the bounds of the content panel less 18 on each side;
    // anything else between frame and page would shrink it and leave the list empty.
    auto columns = find_all(s.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::FlexNode>(n.element->kind) && n.bounds == ui::Rect{312, 102, 918, 568};
    });
    EXPECT_FALSE(columns.empty()) << "the news page at the content panel inset by 18";

    signed_in(s, Tab::Dashboard);
    auto home = find_all(s.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::FlexNode>(n.element->kind) && n.bounds == kContent;
    });
    EXPECT_FALSE(home.empty()) << "the home page's column is the content area itself";
}

TEST(Shell, SignInPageInsideTheContentPanelWhileSignedIn) {
    Screen s;
    signed_in(s, Tab::Auth);
    // The field's centre has to fall inside the padded content area, so the form is drawn in the
    // panel even though a profile is set.
    const ui::LayoutNode* field = find_id(s.layout(), "auth-username");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(ui::Rect(312, 102, 918, 568).contains(field->bounds.center())) << str(field->bounds);
}

// Turns a colour part from 0 to 1 into 0 to 255, rounded to the nearest, so theme colours can be
// compared with the pixels of an image.
int channel(float v) { return int(std::lround(v * 255)); }

// The longest run of the tip's card colour on a row: the tooltip's box, just inside its top edge.
std::pair<int, int> card_run(const QImage& image, int y) {
    // The result is half-open: card pixels 5 to 9 give {5, 10}, a length of 5. No match gives {0,
    // 0}, and of two equally long runs the first is kept.
    std::pair<int, int> best{0, 0};
    int start = -1;
    // Goes one step past the last pixel. That extra step counts as not card, which closes a run
    // that touches the right edge, and the checks on x keep it from reading outside the image.
    for (int x = 0; x <= image.width(); ++x) {
        const QRgb p = x < image.width() ? image.pixel(x, y) : 0;
        const bool card = x < image.width() && std::abs(qRed(p) - channel(theme::BG_CARD.r)) <= 3 &&
                          std::abs(qGreen(p) - channel(theme::BG_CARD.g)) <= 3 && std::abs(qBlue(p) - channel(theme::BG_CARD.b)) <= 3;
        if (card && start < 0) start = x;
        if (!card && start >= 0) {
            if (x - start > best.second - best.first) best = {start, x};
            start = -1;
        }
    }
    return best;
}

TEST(Shell, ChangingTabsKeepsTheChromesHoverAndTip) {
    Screen s;
    signed_in(s, Tab::Dashboard);
    const ui::Point sign_out = sign_out_centre(s);
    (void)s.send(ui::MouseMoved{sign_out});
    const QImage before = s.render();
    // The button reaches 17 below its centre, and 3 more lands just inside the tip.
    const int row = int(sign_out.y) + 17 + 3;
    // Makes sure the tip is up before the tab changes; otherwise the comparison after it could
    // hold with no tip in either picture.
    ASSERT_GT(card_run(before, row).second - card_run(before, row).first, 80);
    // The tab is changed by a message and not by a click, since a click on the sidebar would take
    // the pointer off the button and end the hover that is under test.
    s.deliver(msg::TabSelected{Tab::Settings});
    const QImage after = s.render();
    EXPECT_EQ(card_run(after, row), card_run(before, row)) << "the tip stays up over the new page";
    // The top bar with the hovered button is drawn as before.
    for (int y = 28; y < 64; ++y)
        for (int x = 294; x < 1280; ++x) ASSERT_EQ(before.pixel(x, y), after.pixel(x, y)) << x << "," << y;
}

// ---- sidebar ----

struct HighlightCase {
    Tab tab;
    std::string_view lit;  // the one highlighted item, empty for none
};
// Printed as the tab's number, with the item that should be lit.
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << int(c.tab) << " lights " << c.lit; }

class Highlight : public ::testing::TestWithParam<HighlightCase> {};

// Checks all four items for each tab, so a second lit item fails just as a missing one does.
TEST_P(Highlight, FollowsTheTab) {
    Screen s;
    signed_in(s, GetParam().tab);
    for (std::string_view item : {"Главная", "Сервера", "Новости", "Настройки"}) {
        const NavItem nav = nav_item(s, item);
        ASSERT_TRUE(nav.icon_tint.has_value()) << item;
        const bool lit = item == GetParam().lit;
        EXPECT_EQ(*nav.icon_tint, lit ? theme::CYAN : theme::TEXT) << item;
        EXPECT_FALSE(nav.label_colour.has_value()) << item << ": the nav style colours the label";
    }
}

// A detail page lights the item of its list: ServerDetail lights the servers and NewsArticle the
// news. Auth has an empty name, which equals none of the items, so all four have to stay plain.
INSTANTIATE_TEST_SUITE_P(Tabs, Highlight,
                         ::testing::Values(HighlightCase{Tab::Auth, ""}, HighlightCase{Tab::Dashboard, "Главная"},
                                           HighlightCase{Tab::Servers, "Сервера"}, HighlightCase{Tab::ServerDetail, "Сервера"},
                                           HighlightCase{Tab::News, "Новости"}, HighlightCase{Tab::NewsArticle, "Новости"},
                                           HighlightCase{Tab::Settings, "Настройки"}));

TEST(Sidebar, CommunityLogosAreTintedTextInEveryState) {
    Screen s;
    signed_in(s, Tab::Dashboard);
    // Finds each logo by its document; the tint has to be the plain text colour, not a colour the
    // document might bring along.
    for (const ui::SvgHandle& logo : {assets::discord_icon(), assets::vk_icon(), assets::telegram_icon()}) {
        const ui::LayoutNode* node = svg_node(s, logo);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(std::get<ui::SvgNode>(node->element->kind).tint, theme::TEXT);
    }
}

// ---- top bar ----

TEST(TopBar, WithoutAGameTheDragAreaTakesTheFreedWidth) {
    Screen s;
    signed_in(s, Tab::Dashboard);
    // Copied as a number before the rebuild, so both widths can be compared although the first
    // layout is gone by then.
    const float idle = drag_area(s).width;
    // The 5 seconds appear as 00:00:05 and the server's name with a separating dot, each as a text
    // element of its own.
    s.state().running_game = app::RunningGame{.server_name = "Skyward", .elapsed_secs = 5};
    s.rebuild();
    const float playing = drag_area(s).width;
    EXPECT_EQ(drag_area(s).height, 36);
    EXPECT_GT(idle, playing + 150) << "the running game takes its block and a gap from the drag area";
    EXPECT_NE(node_with_text(s, "Skyward ·", 12), nullptr);
    EXPECT_NE(node_with_text(s, "00:00:05", 12), nullptr);
}

TEST(TopBar, InitialOrAvatar) {
    Screen s;
    // The first letter is put in upper case by Unicode rules, where "ß" becomes two letters. The
    // initial is therefore a string: taking one byte or one character would lose half of it.
    signed_in(s, Tab::Dashboard, "ßtefan");
    EXPECT_NE(node_with_text(s, "SS", 14), nullptr);
    // A name without a first letter falls back to the question mark.
    signed_in(s, Tab::Dashboard, "");
    EXPECT_NE(node_with_text(s, "?", 14), nullptr);
    s.state().avatar = ui::testing::test_picture();
    s.rebuild();
    EXPECT_EQ(node_with_text(s, "?", 14), nullptr) << "the picture replaces the initial";
    auto avatars = find_all(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* image = n.element ? std::get_if<ui::ImageNode>(&n.element->kind) : nullptr;
        // Matches by handle, so other pictures on the page, such as the frost layers, are not
        // counted.
        return image && image->handle == *s.state().avatar;
    });
    ASSERT_EQ(avatars.size(), 1u);
    EXPECT_EQ(avatars[0]->bounds.size(), (ui::Size{24, 24}));
}

TEST(TopBar, SignOutTipShowsBelowTheButtonInsideTheWindow) {
    Screen s;
    signed_in(s, Tab::Dashboard);
    const ui::Point sign_out = sign_out_centre(s);
    const int row = int(sign_out.y) + 17 + 3;  // just inside the top of a tip that hangs from the button's bottom
    // Measured without the hover first: it shows that the row has no long run of the card colour
    // of its own, so the one found later must be the tip.
    const auto idle = card_run(s.render(), row);
    EXPECT_LT(idle.second - idle.first, 20) << "no tip before the hover";
    (void)s.send(ui::MouseMoved{sign_out});
    const QImage hovered = s.render();
    const auto [left, right] = card_run(hovered, row);
    EXPECT_GT(right - left, 80) << "the tip's text with its padding";
    EXPECT_NEAR((left + right) / 2.0, sign_out.x, 3) << "centred under the button";
    EXPECT_LE(right, 1280);
    // 20 above the centre is 3 above the button's top edge, the mirror of the row below it. A tip
    // hung on the wrong side would show here.
    const auto above = card_run(hovered, int(sign_out.y) - 20);
    EXPECT_LT(above.second - above.first, 20) << "nothing above the button";
}

// ---- presses ----

struct PressCase {
    std::string_view name;
    // Runs first and has to leave the screen laid out.
    std::function<void(Screen&)> prepare;
    // A function and not a point, because the place is known only once the prepared screen has
    // been laid out.
    std::function<ui::Point(const Screen&)> where;
    // The exact list of messages, in order; an empty one says that the press must do nothing.
    std::vector<app::Message> want;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

// The extra changes are made before signed_in, whose rebuild then lays them out; made afterwards
// they would not be on the screen that is pressed. The lambda copies its captures since it runs
// long after this function has returned.
std::function<void(Screen&)> on(Tab tab, std::function<void(app::Launcher&)> more = {}) {
    return [=](Screen& s) {
        if (more) more(s.state());
        signed_in(s, tab);
    };
}
// For places that hold no text or picture to search for; the coordinates depend on the window's
// size of 1280 × 720.
std::function<ui::Point(const Screen&)> fixed(float x, float y) {
    return [=](const Screen&) { return ui::Point{x, y}; };
}
// Keeps the view and not a copy of the text, so it may be given only strings that last until the
// test runs, such as literals or kPlayer.
std::function<ui::Point(const Screen&)> on_text(std::string_view content) {
    return [=](const Screen& s) { return centre_of_text(s, content); };
}
// Takes the function that yields the logo instead of the logo, so the picture is asked for when
// the test runs and not when the list of cases is built.
std::function<ui::Point(const Screen&)> on_logo(ui::SvgHandle (*logo)()) {
    return [=](const Screen& s) {
        const ui::LayoutNode* n = svg_node(s, logo());
        return n ? n->bounds.center() : ui::Point{};
    };
}

// Stands for a news page that has finished loading. Pages count from 0, and total is the number of
// articles over all pages, which the pager works from: 13 make three pages of 6. One article is
// enough here, since the buttons do not depend on how many are shown.
void news_page(app::Launcher& s, std::uint64_t page, std::uint64_t total) {
    s.news_page = page;
    s.news_total = total;
    s.news_page_loading = false;
    s.news_page_items = {article("first", "Первая новость")};
}

class ShellPresses : public ::testing::TestWithParam<PressCase> {};

// The order matters: the place can be looked up only after the screen has been prepared. As the
// whole list is compared, a press that sends its message and another one fails too.
TEST_P(ShellPresses, SendOnlyTheirMessages) {
    Screen s;
    GetParam().prepare(s);
    const std::vector<app::Message> got = s.click(GetParam().where(s));
    EXPECT_EQ(got, GetParam().want) << tags(got);
}

// The tests are named by number because the cases' names hold spaces and apostrophes, which
// GoogleTest does not take in a test name; PrintTo still shows the readable name. The news item
// differs from its neighbours: it sends OpenNews and not TabSelected. The last case expects no
// message for a press between two items.
INSTANTIATE_TEST_SUITE_P(
    Chrome, ShellPresses,
    ::testing::Values(
        PressCase{"home item", on(Tab::Settings), on_text("Главная"), {msg::TabSelected{Tab::Dashboard}}},
        PressCase{"servers item", on(Tab::Dashboard), on_text("Сервера"), {msg::TabSelected{Tab::Servers}}},
        PressCase{"news item opens the news", on(Tab::Dashboard), on_text("Новости"), {msg::OpenNews{}}},
        PressCase{"settings item", on(Tab::Dashboard), on_text("Настройки"), {msg::TabSelected{Tab::Settings}}},
        PressCase{"discord", on(Tab::Dashboard), on_logo(assets::discord_icon), {msg::OpenDiscordPage{}}},
        PressCase{"vk", on(Tab::Dashboard), on_logo(assets::vk_icon), {msg::OpenVkPage{}}},
        PressCase{"telegram", on(Tab::Dashboard), on_logo(assets::telegram_icon), {msg::OpenTelegramPage{}}},
        PressCase{"brand word mark drags", on(Tab::Dashboard), on_text("ПОСТРОЙ СВОЙ МИР"), {msg::DragWindow{}}},
        PressCase{"brand logo tile drags", on(Tab::Dashboard), fixed(75, 142), {msg::DragWindow{}}},
        PressCase{"top bar's empty area below the window's strip drags", on(Tab::Dashboard), fixed(700, 60),
                  {msg::DragWindow{}}},
        PressCase{"profile button", on(Tab::Dashboard), on_text(kPlayer), {msg::OpenProfilePage{}}},
        PressCase{"sign-out button", on(Tab::Dashboard), [](const Screen& s) { return sign_out_centre(s); },
                  {msg::Logout{}}},
        PressCase{"stop the game", on(Tab::Dashboard, [](app::Launcher& s) {
                      s.running_game = app::RunningGame{.server_name = "Skyward"};
                  }),
                  on_text("Остановить"), {msg::StopGame{}}},
        PressCase{"between the nav items", on(Tab::Dashboard), fixed(150, 84 + 30 + 52 + 28 + 47), {}}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return fmt::format("case{}", info.index); });

// The pager's cases with 13 articles have pages 0 to 2. From page 1 both steps are open and carry
// 0 and 2; on page 0 and page 2 the outer button is still drawn, so its text is found, but a press
// on it sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Pages, ShellPresses,
    ::testing::Values(
        PressCase{"all servers link", on(Tab::Dashboard), on_text("Все серверы →"), {msg::TabSelected{Tab::Servers}}},
        PressCase{"choose a server on the empty row", on(Tab::Dashboard), on_text("Выбрать сервер"),
                  {msg::TabSelected{Tab::Servers}}},
        PressCase{"all news link", on(Tab::Dashboard), on_text("Все новости →"), {msg::OpenNews{}}},
        PressCase{"dashboard news retry refreshes", on(Tab::Dashboard, [](app::Launcher& s) {
                      // Loading is switched off so that the page shows the error and not a load in
                      // progress.
                      s.news_loading = false;
                      s.news_error = "Сервер недоступен";
                  }),
                  on_text("Повторить"), {msg::RefreshNews{}}},
        PressCase{"dashboard news card", on(Tab::Dashboard, [](app::Launcher& s) {
                      s.news_loading = false;
                      // Two articles, and the second is pressed: a card that sent the slug of the
                      // first would be noticed.
                      s.news = {article("first", "Первая"), article("second", "Вторая")};
                  }),
                  on_text("Вторая"), {msg::OpenNewsArticle{"second"}}},
        PressCase{"news page card", on(Tab::News, [](app::Launcher& s) { news_page(s, 0, 1); }), on_text("Первая новость"),
                  {msg::OpenNewsArticle{"first"}}},
        PressCase{"refresh the page", on(Tab::News, [](app::Launcher& s) { news_page(s, 1, 13); }), on_text("Обновить"),
                  {msg::LoadNewsPage{1}}},
        PressCase{"previous page", on(Tab::News, [](app::Launcher& s) { news_page(s, 1, 13); }), on_text("← Назад"),
                  {msg::LoadNewsPage{0}}},
        PressCase{"next page", on(Tab::News, [](app::Launcher& s) { news_page(s, 1, 13); }), on_text("Далее →"),
                  {msg::LoadNewsPage{2}}},
        PressCase{"no previous page before the first", on(Tab::News, [](app::Launcher& s) { news_page(s, 0, 13); }),
                  on_text("← Назад"), {}},
        PressCase{"no next page after the last", on(Tab::News, [](app::Launcher& s) { news_page(s, 2, 13); }),
                  on_text("Далее →"), {}},
        PressCase{"no refresh while loading", on(Tab::News, [](app::Launcher& s) {
                      // Has to come before the next line, because news_page switches loading off.
                      news_page(s, 1, 13);
                      s.news_page_loading = true;
                  }),
                  on_text("Обновить"), {}},
        PressCase{"page retry repeats the page", on(Tab::News, [](app::Launcher& s) {
                      news_page(s, 2, 13);
                      // Takes out the article that news_page put in, so the page has an error and
                      // nothing to show, which is where the retry appears.
                      s.news_page_items.clear();
                      s.news_page_error = "Сервер недоступен";
                  }),
                  on_text("Повторить"), {msg::LoadNewsPage{2}}},
        PressCase{"back to the news", on(Tab::NewsArticle, [](app::Launcher& s) {
                      s.selected_article = article("first", "Первая");
                  }),
                  on_text("← Все новости"), {msg::OpenNews{}}},
        PressCase{"article retry fetches the same slug", on(Tab::NewsArticle, [](app::Launcher& s) {
                      // No article is selected, so the slug for the retry can come only from the
                      // remembered one.
                      s.selected_article_slug = "missing";
                      s.article_error = "Новость не найдена";
                  }),
                  on_text("Повторить"), {msg::OpenNewsArticle{"missing"}}}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return fmt::format("case{}", info.index); });

// ---- scrolling ----

TEST(NewsPages, TheWheelScrollsTheGridAndTheArticle) {
    Screen s;
    s.state().news_page_loading = false;
    s.state().news_total = 6;
    // Six cards make two rows of three: 2 × 235 + 16 = 486 high, which together with the page's
    // header and pager is more than the frame holds, so there is something to scroll.
    for (int i = 0; i < 6; ++i) s.state().news_page_items.push_back(article(fmt::format("n{}", i), fmt::format("Новость {}", i)));
    signed_in(s, Tab::News);
    const float before = centre_of_text(s, "Новость 0").y;
    (void)s.send(ui::WheelScrolled{{700, 400}, {0, -3}});
    // A negative wheel step moves the content up, so y gets smaller. The margin of 20 rules out a
    // shift by rounding.
    EXPECT_LT(centre_of_text(s, "Новость 0").y, before - 20);

    s.state().selected_article = article("long", "Длинная новость");
    // Long enough to be taller than the frame; an article that fits would not move.
    s.state().selected_article->body = std::string(3000, 'a') + " конец";
    signed_in(s, Tab::NewsArticle);
    const float title = centre_of_text(s, "Длинная новость").y;
    (void)s.send(ui::WheelScrolled{{700, 400}, {0, -3}});
    EXPECT_LT(centre_of_text(s, "Длинная новость").y, title - 20);
}

// ---- the home page ----

app::ServerDisplay server(std::string slug, std::string name) {
    return app::ServerDisplay{.slug = std::move(slug), .name = std::move(name)};
}

// The stand-in server cards (until the catalogue's own card is drawn here): the card_style containers.
// The first text below the node that names a server of the catalogue.
std::string server_name_in(Screen& s, const ui::LayoutNode& n) {
    // Looks at the node itself before its children, so the first match in tree order wins. A text
    // counts as a name only if it equals that of a server in the catalogue, which skips the card's
    // other texts; with no match the result is empty.
    if (const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr) {
        for (const app::ServerDisplay& server : s.state().servers)
            if (server.name == t->content) return t->content;
    }
    for (const ui::LayoutNode& child : n.children)
        if (auto name = server_name_in(s, child); !name.empty()) return name;
    return {};
}

// The home page's server cards (the outermost boxes 187 high) with the server each one names.
std::vector<std::pair<std::string, ui::Rect>> server_cards(Screen& s) {
    std::vector<std::pair<std::string, ui::Rect>> out;
    for (const ui::LayoutNode* n : find_all(s.layout(), [](const ui::LayoutNode& n) {
             const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
             // Matches on the height the element asks for and not on the measured one, so a
             // stretched card is still found and then fails on its bounds.
             return c && c->height == ui::Length(187) && !n.children.empty();
         })) {
        // An inner box of the same bounds comes right after its outer one, so comparing with the
        // last entry is enough to count each card once.
        if (!out.empty() && out.back().second == n->bounds) continue;  // a box inside the card, of its size
        out.emplace_back(server_name_in(s, *n), n->bounds);
    }
    return out;
}

TEST(Dashboard, RecentServersAreCardsOfTheComputedSizeMostRecentFirst) {
    Screen s;
    s.state().servers = {server("a", "Альфа"), server("b", "Бета"), server("c", "Гамма"), server("d", "Дельта"), server("e", "Эпсилон")};
    // The order of the slugs is the order of the cards. "gone" is not in the catalogue and must
    // leave neither a card nor a gap, and servers that are not listed must not show up.
    s.state().recent_servers.slugs = {"d", "gone", "a"};
    signed_in(s, Tab::Dashboard);
    // Two cards that keep their 221.5 × 187, not stretched over the row; the missing slug is left out. The row
    // starts under the panel's padding (12), its header (the 12-pixel link's 25.6) and the spacing (8).
    const float row_top = 220 + 12 + 25.6f + 8;
    // The first card starts at 294 + 16 = 310 and the next one at 310 + 221.5 + 12 = 543.5, right
    // where a second card belongs although a missing slug stood between them.
    EXPECT_EQ(server_cards(s), (std::vector<std::pair<std::string, ui::Rect>>{{"Дельта", {310, row_top, 221.5f, 187}},
                                                                              {"Альфа", {543.5f, row_top, 221.5f, 187}}}));
    s.state().recent_servers.slugs = {"e", "d", "c", "b"};
    s.rebuild();
    const auto four = server_cards(s);
    ASSERT_EQ(four.size(), 4u);
    // 310 + 3 × 233.5 = 1010.5, and with the width of 221.5 the card ends at 1232, which is the
    // panel's right edge of 1248 less 16.
    EXPECT_EQ(four[3].second, (ui::Rect{310 + 3 * 233.5f, row_top, 221.5f, 187})) << "four fill the row to its padding";
}

TEST(Dashboard, EmptyRecentRowTitleDependsOnTheCatalogue) {
    Screen s;
    // A slug that no server answers to counts as no recent server, so the empty row is shown in
    // both halves of the test. With an empty catalogue it says that the servers are unavailable,
    // and with one server it invites the player to start.
    s.state().recent_servers.slugs = {"gone"};
    signed_in(s, Tab::Dashboard);
    EXPECT_NE(node_with_text(s, "Серверы пока недоступны", 16), nullptr);
    s.state().servers = {server("a", "Альфа")};
    s.rebuild();
    EXPECT_NE(node_with_text(s, "Приключение начинается здесь", 16), nullptr);
    EXPECT_TRUE(server_cards(s).empty());
}

TEST(Dashboard, NewsBodyShowsCardsOnlyWithoutAnError) {
    Screen s;
    s.state().news_loading = false;
    s.state().news = {article("one", "Единственная")};
    signed_in(s, Tab::Dashboard);
    // One article in the left third of the row: (954 − 32 − 24) / 3 wide, from the panel's inner left edge.
    const ui::LayoutNode* title = node_with_text(s, "Единственная", 14);
    ASSERT_NE(title, nullptr);
    auto cards = find_all(s.layout(), [](const ui::LayoutNode& n) {
        // The left edge of 310 and a place below the news panel's top at 477 single out news cards
        // in the first column from the page's other buttons.
        return n.element && std::holds_alternative<ui::ButtonNode>(n.element->kind) && n.bounds.x == 310 && n.bounds.y > 477;
    });
    ASSERT_EQ(cards.size(), 1u);
    // 954 − 32 − 24 = 898, and a third of that is about 299.33. A single card keeps this share and
    // is not stretched over the row.
    EXPECT_NEAR(cards[0]->bounds.width, (954 - 32 - 24) / 3.0, 0.01);

    // The article stays in the state, so the error has to win over cards that could still be
    // drawn.
    s.state().news_error = "Сервер недоступен";
    s.rebuild();
    EXPECT_EQ(node_with_text(s, "Единственная"), nullptr) << "an error beats the stale cards";
    EXPECT_NE(node_with_text(s, "Не удалось загрузить новости"), nullptr);
    EXPECT_NE(node_with_text(s, "Сервер недоступен"), nullptr);

    s.state().news_error.reset();
    // With neither articles nor an error left, loading is what decides the text.
    s.state().news.clear();
    s.state().news_loading = true;
    s.rebuild();
    EXPECT_NE(node_with_text(s, "Загрузка новостей…"), nullptr);
}

// ---- the news pieces ----

float picture_box_height(const ui::Element& card) {
    // Lays the card out on its own, without a screen. The picture's box is the first container
    // that clips and fills the width; −1 stands for none and cannot be mistaken for an expected
    // height.
    ui::Renderer renderer;
    const ui::LayoutNode tree = renderer.layout(card, {300, 400});
    auto boxes = find_all(tree, [](const ui::LayoutNode& n) {
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        return c && c->clip && c->width == ui::Length(ui::Fill);
    });
    return boxes.empty() ? -1 : boxes.front()->bounds.height;
}

TEST(NewsCard, PictureHeightAndClippedTexts) {
    Screen s;
    const app::Launcher& l = s.state();
    // Two words of 40 wide letters do not fit on a line of a card 300 wide, and the summary is far
    // longer than the space for it, so both texts push against the card's height.
    api::NewsArticleItem long_one = article("x", std::string(40, 'W') + " " + std::string(40, 'W'));
    long_one.summary = std::string(2000, 'a');
    // The last argument chooses the dashboard's form of the card. There a height of 211 leaves 116
    // for the picture, while 120 would leave too little and the floor of 40 applies; the news
    // page's card of 235 has 110.
    EXPECT_EQ(picture_box_height(l.view_news_card(long_one, 211, true)), 116);
    EXPECT_EQ(picture_box_height(l.view_news_card(long_one, 120, true)), 40) << "the floor";
    EXPECT_EQ(picture_box_height(l.view_news_card(long_one, 235, false)), 110);
    // The long texts do not make the card taller than its height.
    ui::Renderer renderer;
    // The space offered is 800, so a card that grew with its texts would have room to do so and be
    // noticed.
    for (auto [height, dashboard] : {std::pair{120.0f, true}, std::pair{235.0f, false}})
        EXPECT_EQ(renderer.layout(l.view_news_card(long_one, height, dashboard), {300, 800}).bounds.height, height);
}

// The first line depends on loading, and the error with its retry depends only on whether there is
// an error. While a retry is running the heading changes, but the error text and the button stay
// in place.
TEST(NewsFeedback, ErrorKeepsItsRetryWhileLoading) {
    Screen s;
    auto texts = [](const ui::Element& block) {
        ui::Renderer renderer;
        std::vector<std::string> out;
        for (const ui::LayoutNode* n : find_all(renderer.layout(block, {600, 300}), [](const ui::LayoutNode& n) {
                 return n.element && std::holds_alternative<ui::TextNode>(n.element->kind);
             }))
            out.push_back(std::get<ui::TextNode>(n->element->kind).content);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(app::Launcher::view_news_feedback(true, "сбой", msg::RefreshNews{})),
              (V{"Загрузка новостей…", "сбой", "Повторить"}));
    EXPECT_EQ(texts(app::Launcher::view_news_feedback(true, std::nullopt, msg::RefreshNews{})), (V{"Загрузка новостей…"}));
    EXPECT_EQ(texts(app::Launcher::view_news_feedback(false, "сбой", msg::RefreshNews{})),
              (V{"Не удалось загрузить новости", "сбой", "Повторить"}));
    EXPECT_EQ(texts(app::Launcher::view_news_feedback(false, std::nullopt, msg::RefreshNews{})), (V{"Новостей пока нет"}));
}

TEST(NewsPages, FourItemsGiveAFullRowAndAThird) {
    Screen s;
    s.state().news_page_loading = false;
    // Four is one more than a row holds, the smallest number that leaves a row with empty places.
    s.state().news_total = 4;
    for (int i = 0; i < 4; ++i) s.state().news_page_items.push_back(article(fmt::format("n{}", i), fmt::format("Новость {}", i)));
    signed_in(s, Tab::News);
    auto cards = find_all(s.layout(), [](const ui::LayoutNode& n) {
        // The height of 235 marks the news cards among the page's buttons.
        return n.element && std::holds_alternative<ui::ButtonNode>(n.element->kind) && n.bounds.height == 235;
    });
    ASSERT_EQ(cards.size(), 4u);
    const float third = cards[0]->bounds.width;
    // Two gaps of 16 come off the width of 918, and a third of the remaining 886 is about 295.33.
    EXPECT_NEAR(third, (918 - 2 * 16) / 3.0, 0.01);
    // The fourth card has to be exactly as wide as the first and start at the same x; a row that
    // shared its width among the cards present would stretch it over the whole page.
    EXPECT_EQ(cards[3]->bounds.width, third) << "the short row keeps its empty shares";
    EXPECT_EQ(cards[3]->bounds.x, cards[0]->bounds.x);
    EXPECT_EQ(cards[3]->bounds.y, cards[0]->bounds.bottom() + 16);
}

TEST(NewsPages, ArticlePictureOnlyUnderItsExactKey) {
    Screen s;
    api::NewsArticleItem a = article("pic", "С картинкой", std::nullopt);
    a.image_url = "https://cdn.example/news/pic.png";
    // Markup in the body has to appear as plain characters, tags included.
    a.body = "<b>не разметка</b>";
    s.state().selected_article = a;
    // The key has a space at the end that the article's address lacks. The lookup must not trim or
    // otherwise adapt it, so no picture may show until the exact key is added below.
    s.state().content_images["https://cdn.example/news/pic.png "] = ui::testing::test_picture();
    signed_in(s, Tab::NewsArticle);
    // A function, because the search has to be repeated on the new layout after the rebuild. The
    // height of 260 tells the article's picture from the other images.
    auto pictures = [&] {
        return find_all(s.layout(), [](const ui::LayoutNode& n) {
            return n.element && std::holds_alternative<ui::ImageNode>(n.element->kind) && n.bounds.height == 260;
        });
    };
    EXPECT_TRUE(pictures().empty());
    EXPECT_NE(node_with_text(s, "<b>не разметка</b>", 15), nullptr) << "the body as it came";
    EXPECT_NE(node_with_text(s, "", 13), nullptr) << "no date: the empty date line";
    s.state().content_images["https://cdn.example/news/pic.png"] = ui::testing::test_picture();
    s.rebuild();
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_LE(pictures()[0]->bounds.width, 920 - 12);
}

TEST(NewsPages, WithoutAnArticleLoadingUntilAnError) {
    Screen s;
    signed_in(s, Tab::NewsArticle);
    EXPECT_NE(node_with_text(s, "Загрузка новостей…"), nullptr);
    EXPECT_EQ(node_with_text(s, "Повторить"), nullptr);
    // The way back has to work while there is still no article to show.
    EXPECT_EQ(s.click(centre_of_text(s, "← Все новости")), (std::vector<app::Message>{msg::OpenNews{}}));
    // Sets the tab again, since the click before it asked for another page.
    signed_in(s, Tab::NewsArticle);
    s.state().article_error = "Новость не найдена";
    s.rebuild();
    EXPECT_EQ(node_with_text(s, "Загрузка новостей…"), nullptr);
    EXPECT_EQ(s.click(centre_of_text(s, "Повторить")), (std::vector<app::Message>{msg::OpenNewsArticle{""}}))
        << "no remembered slug: the retry carries an empty one";
}

// ---- pixels ----

QImage render_named(const std::string& name) {
    // An unknown name is recorded as a failure, and the image returned then has the window's full
    // size, so the caller's pixel reads stay inside it.
    for (const GoldenState& state : golden_states())
        if (state.name == name) return render_golden(state);
    ADD_FAILURE() << "no golden state " << name;
    return QImage(1280, 720, QImage::Format_ARGB32);
}

// The largest difference of the three channels: differences of 3, 0 and 7 give 7. A small result
// therefore means that all channels are close, which a sum or an average would not say.
int distance(QRgb p, ui::Color c) {
    return std::max({std::abs(qRed(p) - channel(c.r)), std::abs(qGreen(p) - channel(c.g)), std::abs(qBlue(p) - channel(c.b))});
}

// The pixel of the box nearest to the colour, by its largest channel difference.
int nearest_in(const QImage& image, const ui::Rect& box, ui::Color c) {
    // 255 is the largest possible distance, so an empty box counts as holding nothing near the
    // colour. The box must lie inside the image, since its pixels are read unchecked.
    int best = 255;
    for (int y = int(box.y); y < int(box.bottom()); ++y)
        for (int x = int(box.x); x < int(box.right()); ++x) best = std::min(best, distance(image.pixel(x, y), c));
    return best;
}

TEST(ShellPixels, GlassBordersLieOnThePanelsEdges) {
    const QImage image = render_named("sidebar_servers");
    // The light-blue border is the greenest pixel around each edge of the two panels on a row through both.
    for (int edge : {32, 277, 294, 1247}) {
        // Starts at the left end of the 7 pixels and moves on only for a strictly greener one, so
        // of equal pixels the leftmost stands. A border drawn one pixel off, or blurred over two,
        // moves the result away from the edge.
        int greenest = edge - 3;
        for (int x = edge - 3; x <= edge + 3; ++x)
            if (qGreen(image.pixel(x, 400)) > qGreen(image.pixel(greenest, 400))) greenest = x;
        EXPECT_EQ(greenest, edge);
    }
}

TEST(ShellPixels, PicturePlaceholderNavIconsAndTheGameDot) {
    Screen s;
    GoldenState home{};
    for (const GoldenState& state : golden_states())
        if (state.name == "topbar_game_100h") home = state;
    // The preparing function is empty when no golden state has that name, and calling an empty one
    // would throw.
    ASSERT_TRUE(home.prepare);
    home.prepare(s);
    // The picture and the boxes searched below have to come from the same layout, so the rebuild
    // stands before the render.
    s.rebuild();
    const QImage image = s.render();

    // The second news card has no picture: its box is the placeholder.
    auto boxes = find_all(s.layout(), [](const ui::LayoutNode& n) {
        // Clipped boxes that fill the width, below the news panel's top at 477: the pictures of
        // the three news cards, in drawing order.
        const auto* c = n.element ? std::get_if<ui::ContainerNode>(&n.element->kind) : nullptr;
        return c && c->clip && c->width == ui::Length(ui::Fill) && n.bounds.y > 477;
    });
    ASSERT_EQ(boxes.size(), 3u);
    const ui::Point middle = boxes[1]->bounds.center();
    EXPECT_LE(distance(image.pixel(int(middle.x), int(middle.y)), theme::BG_CARD_HOVER), 1);

    auto icon_box = [&](std::string_view label) {
        const ui::LayoutNode* text = node_with_text(s, label, 16);
        EXPECT_NE(text, nullptr) << label;
        // The icon is found from its label: 22 wide and 22 high, 15 to the left of the text and
        // centred on its height. A missing label gives an empty rectangle and a recorded failure.
        return text ? ui::Rect{text->bounds.x - 15 - 22, text->bounds.center().y - 11, 22, 22} : ui::Rect{};
    };
    EXPECT_LE(nearest_in(image, icon_box("Главная"), theme::CYAN), 12) << "the highlighted icon's stroke";
    for (std::string_view other : {"Сервера", "Новости", "Настройки"}) {
        EXPECT_LE(nearest_in(image, icon_box(other), theme::TEXT), 12) << other;
        // The plain items must be far from the highlight colour, not just near the text colour.
        // Thin strokes are blended with what lies behind them, hence the allowance of 12 above
        // instead of an exact match.
        EXPECT_GT(nearest_in(image, icon_box(other), theme::CYAN), 60) << other;
    }

    // The top bar's dot (the server cards below draw status dots of their own).
    auto dots = find_all(s.layout(), [](const ui::LayoutNode& n) {
        const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
        // Size 9 and a place above the panels, which start at 84, leave the dot of the top bar.
        return t && t->content == "●" && t->text_size() == 9 && n.bounds.y < 84;
    });
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_LE(nearest_in(image, dots[0]->bounds, theme::SUCCESS), 8);
}

// ---- the rules ----

TEST(Rules, ElapsedTime) {
    // 3725 = 1 × 3600 + 2 × 60 + 5. Hours do not wrap into days: 360000 seconds are 100 hours, and
    // the field grows to three digits.
    for (auto [seconds, want] : {std::pair<std::uint64_t, std::string_view>{0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"},
                                 {86399, "23:59:59"}, {360000, "100:00:00"}})
        EXPECT_EQ(app::format_elapsed(seconds), want) << seconds;
}

// The date is the first 10 bytes, split at the hyphens; exactly three pieces are turned round and
// joined with dots, and any other number leaves the bytes as they are. The pieces are not checked
// for being numbers: "24-3-5 10:" splits into "24", "3" and "5 10:". Too few bytes, or a cut
// inside a character, give an empty text.
TEST(Rules, NewsDate) {
    struct Case {
        std::optional<std::string> in;
        std::string_view want;
    };
    const Case cases[] = {
        {"2024-03-05T10:00:00Z", "05.03.2024"},
        {"2024-03-05", "05.03.2024"},
        {"2024/03/05T10:00", "2024/03/05"},   // not three pieces: the 10 bytes as they are
        {"2024-03-5-T10", "2024-03-5-"},      // four pieces
        {"24-3-5 10:00:00", "5 10:.3.24"},    // three pieces, whatever they hold
        {"2024-03-0", ""},                    // 9 bytes
        {std::nullopt, ""},
        {"2024-03-0ё", ""},                   // the cut would fall inside "ё"
        {"2024-03-ёT", "ё.03.2024"},         // "ё" ends at byte 10
    };
    for (const Case& c : cases) EXPECT_EQ(app::format_news_date(c.in), c.want) << c.in.value_or("(none)");
}

// The page counts from 0 while its label counts from 1. The expected pager holds the label, then
// the page to step back to and the page to step on to, each empty when that step is closed.
struct PagerCase {
    std::uint64_t page, total;
    bool loading;
    app::NewsPager want;
};
void PrintTo(const PagerCase& c, std::ostream* os) {
    *os << "page " << c.page << " of total " << c.total << (c.loading ? " loading" : "");
}
class Pager : public ::testing::TestWithParam<PagerCase> {};
TEST_P(Pager, LabelAndSteps) { EXPECT_EQ(app::news_pager(GetParam().page, GetParam().total, GetParam().loading), GetParam().want); }
// Six articles fill a page: 6 still make one, 7 make two and 13 make three, and a total of 0
// counts as one page, so the label never reads "1 / 0". Loading closes both steps but keeps the
// label. For page 5 of three the step back goes to 4, one less than the current page and not the
// last existing one.
INSTANTIATE_TEST_SUITE_P(
    Totals, Pager,
    ::testing::Values(PagerCase{0, 0, false, {"1 / 1", std::nullopt, std::nullopt}},
                      PagerCase{0, 6, false, {"1 / 1", std::nullopt, std::nullopt}},
                      PagerCase{0, 7, false, {"1 / 2", std::nullopt, 1}},
                      PagerCase{1, 7, false, {"2 / 2", 0, std::nullopt}},
                      PagerCase{0, 13, false, {"1 / 3", std::nullopt, 1}},
                      PagerCase{1, 13, false, {"2 / 3", 0, 2}},
                      PagerCase{2, 13, false, {"3 / 3", 1, std::nullopt}},
                      PagerCase{1, 13, true, {"2 / 3", std::nullopt, std::nullopt}},
                      // A page past the end (the answer then refetches the last one) still steps back only.
                      PagerCase{5, 13, false, {"6 / 3", 4, std::nullopt}}));

// The sums catch what single numbers would not: the three heights and two gaps of 12 fill 604
// exactly (124 + 245 + 211 + 24), and four cards with three gaps of 12 and a padding of 16 on both
// sides fill 954 (886 + 36 + 32).
TEST(Rules, DashboardSizesFillTheContentArea) {
    const app::DashboardSizes s = app::dashboard_sizes({954, 604});
    EXPECT_EQ(s, (app::DashboardSizes{.welcome_height = 124, .recent_height = 245, .news_height = 211, .card_width = 221.5f,
                                      .card_height = 187, .card_art_height = 75}));
    EXPECT_EQ(s.welcome_height + s.recent_height + s.news_height + 24, 604);
    EXPECT_EQ(4 * s.card_width + 36 + 32, 954);
}

// At 300 × 100 the content's width would be 300 − 294 − 32 = −26 and its height 100 − 84 − 32 =
// −16; both are raised to 1, so no rectangle is empty or negative. The corners stay where they
// are, and the sidebar keeps its fixed width of 246, with just its height clamped.
TEST(Rules, ShellRectanglesClampToOnePixel) {
    EXPECT_EQ(app::shell_sidebar_rect({1280, 720}), kSidebar);
    EXPECT_EQ(app::shell_content_rect({1280, 720}), kContent);
    EXPECT_EQ(app::shell_content_rect({300, 100}), (ui::Rect{294, 84, 1, 1}));
    EXPECT_EQ(app::shell_sidebar_rect({300, 100}), (ui::Rect{32, 84, 246, 1}));
}

}  // namespace
}  // namespace qm::screens
