// The news pages end to end, offscreen: the launcher wired as the program's run wires it, signed in through the
// local HTTPS back end's sign-in route, with the core's real tasks fetching the news pages, an article and its
// picture. Presses go to the window as mouse events at the laid-out positions of the controls, through the
// window host, the program loop, the layer and `Launcher::update`. Run by tests/support/with_keyring.sh.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "app/environment_start.hpp"
#include "app/backend_jobs.hpp"
#include "app/runtime/launcher_app.hpp"
#include "app/offscreen_app.hpp"
#include "app/session_loop.hpp"
#include "main/config.hpp"
#include "main/data_dir.hpp"
#include "main/session.hpp"
#include "support/https_server.hpp"
#include "support/support.hpp"
#include "ui/interface.hpp"
#include "ui/widgets.hpp"

namespace qm {
namespace {

namespace msg = app::msg;
namespace fs = std::filesystem;

constexpr int kArticles = 13;          // over three pages of six
// The oldest article, alone on the last page, is the one with a picture.
constexpr const char* kPictured = "news-1";

std::string slug_of(int n) { return "news-" + std::to_string(n); }
std::string title_of(int n) { return "Новость номер " + std::to_string(n); }

// The lists carry no pictures, so that the article's picture is fetched only once the article is open.
nlohmann::json article_json(int n) {
    return {{"id", n}, {"slug", slug_of(n)}, {"title", title_of(n)}, {"summary", "Коротко о главном"},
            {"publishedAt", "2024-03-05T10:00:00Z"}};
}

// Newest first: the page at `offset` holds the articles 13 − offset down.
std::string page_answer(std::size_t offset, std::size_t limit) {
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t i = offset; i < std::min<std::size_t>(offset + limit, kArticles); ++i)
        items.push_back(article_json(int(kArticles - i)));
    return test::envelope(nlohmann::json{{"items", items}, {"total", kArticles}}.dump());
}

std::string auth_answer() {
    nlohmann::json data = {{"accessToken", "at-1"},         {"refreshToken", "rt-1"},
                           {"clientToken", "news-client"},  {"accessTokenExpiresAt", "t1"},
                           {"refreshTokenExpiresAt", "t2"}, {"profile", {{"id", "0123456789abcdef0123456789abcdef"},
                                                                         {"name", "Steve"}}}};
    return test::envelope(data.dump());
}

template <class K>
const K* kind_of(const ui::LayoutNode& n) {
    return n.element ? std::get_if<K>(&n.element->kind) : nullptr;
}

// The innermost node for which the predicate holds, and the button around it if there is one.
struct Found {
    const ui::LayoutNode* node = nullptr;
    const ui::ButtonNode* button = nullptr;
};
Found find(const ui::LayoutNode& n, const std::function<bool(const ui::LayoutNode&)>& match,
           const ui::ButtonNode* button = nullptr) {
    if (const auto* b = kind_of<ui::ButtonNode>(n)) button = b;
    for (const auto& c : n.children)
        if (Found f = find(c, match, button); f.node) return f;
    if (match(n)) return {&n, button};
    return {};
}
auto text_is(std::string_view content, float left_of = 1e9f) {
    return [content, left_of](const ui::LayoutNode& n) {
        const auto* t = kind_of<ui::TextNode>(n);
        return t && t->content == content && n.bounds.x < left_of;
    };
}

class NewsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("QM_PRIVATE_KEYRING"), nullptr) << "run through tests/support/with_keyring.sh";
        ASSERT_TRUE(test::environment_session_store().clear().ok());
        picture_file = dir.path() / "news-1.png";
        test::write_file(picture_file, test::png_picture());
        const std::string picture_url = backend.url("/media/news-1.png");
        std::vector<test::Route> routes{
            test::Route::answer("POST", "/api/launcher/auth/login", 200, auth_answer()),
            test::Route::answer("GET", "/api/catalog/servers", 200, test::envelope("[]")),
            test::Route::answer("GET", "/api/news?limit=3&offset=0", 200, page_answer(0, 3))};
        for (std::size_t offset = 0; offset < kArticles; offset += 6)
            routes.push_back(test::Route::answer("GET", "/api/news?limit=6&offset=" + std::to_string(offset), 200,
                                                 page_answer(offset, 6)));
        nlohmann::json article = article_json(1);
        article["body"] = "Полный текст новости.";
        article["imageUrl"] = picture_url;
        routes.push_back(test::Route::answer("GET", "/api/news/news-1", 200, test::envelope(article.dump())));
        routes.push_back(test::Route{.method = "GET", .path = "/media/news-1.png",
                                     .headers = {{"Content-Type", "image/png"}}, .body_file = picture_file});
        backend.set_routes(routes);

        config::LauncherConfig settings = config::LauncherConfig::defaults();
        settings.game_directory = game.path();
        fs::create_directories(config::default_root_dir());
        ASSERT_TRUE(settings.save());
        setenv(config::kApiUrlVariable, backend.url("/api").c_str(), 1);
        test::ensure_offscreen_app();

        auto window = app::launcher_window();
        window.window.renderer = ui::WindowSettings::Renderer::Raster;
        session_ = std::make_unique<app::Session>(app::launcher_application,
                                                  test::environment_start({"quillmarsh-launcher"}, requests_), window);
        run_until([&] { return state().window_id.has_value(); });
    }
    void TearDown() override {
        session_.reset();
        (void)test::environment_session_store().clear();
    }

    app::Launcher& state() { return static_cast<app::LauncherApp&>(session_->application()).state(); }
    void send(app::Message m) { session_->program().sink()(app::to_ui(std::move(m))); }
    const ui::LayoutNode& layout() { return session_->program().interface().layout(); }

    template <class F>
    void run_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        ASSERT_TRUE(test::run_session_until(*session_, done, limit)) << "timed out";
    }

    // A left click at the middle of the node, as the window gets it.
    void press(const ui::LayoutNode& n) {
        const QPointF at(n.bounds.x + n.bounds.width / 2, n.bounds.y + n.bounds.height / 2);
        QWindow& w = session_->program().window().window();
        for (auto type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const auto buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent e(type, at, w.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &e);
        }
    }
    std::size_t requests_to(std::string_view target) {
        std::size_t n = 0;
        for (const auto& r : backend.requests()) n += r.target == target;
        return n;
    }

    test::HttpsServer backend;
    test::TempDir dir, game;
    fs::path picture_file;
    std::shared_ptr<app::OutsideRequests> requests_ = std::make_shared<app::OutsideRequests>();
    std::unique_ptr<app::Session> session_;
};

TEST_F(NewsEndToEnd, PagesToTheLastPageAndOpensTheArticleWithItsPicture) {
    send(msg::LoginUsernameChanged{"Steve"});
    send(msg::LoginPasswordChanged{"correct horse"});
    send(msg::SubmitLogin{});
    run_until([&] { return state().profile && !state().news_loading; });
    ASSERT_EQ(state().current_tab, app::Tab::Dashboard);
    // The welcome over the shell goes. Its countdown runs on the wall clock and may already have closed it on
    // a loaded machine (the first page can take longer than the countdown), so it is closed as its button would
    // close it, not by a press at a place where, by then, something else may lie.
    send(msg::CloseWelcomeOverlay{});
    run_until([&] { return !state().welcome_overlay_visible; });

    // The sidebar's "Новости" opens the first page.
    const Found nav = find(layout(), text_is("Новости", 294));
    ASSERT_NE(nav.node, nullptr);
    press(*nav.node);
    run_until([&] { return state().current_tab == app::Tab::News && !state().news_page_loading &&
                           state().news_page_items.size() == 6; });
    EXPECT_NE(find(layout(), text_is("1 / 3")).node, nullptr);

    for (std::uint64_t page = 1; page <= 2; ++page) {
        const Found next = find(layout(), text_is("Далее →"));
        ASSERT_NE(next.node, nullptr);
        press(*next.node);
        run_until([&] { return state().news_page == page && !state().news_page_loading; });
    }
    ASSERT_EQ(state().news_page_items.size(), 1u);
    EXPECT_EQ(state().news_page_items.front().slug, kPictured);
    EXPECT_NE(find(layout(), text_is("3 / 3")).node, nullptr) << "the last page's label";
    const Found next = find(layout(), text_is("Далее →"));
    ASSERT_NE(next.button, nullptr);
    EXPECT_FALSE(next.button->on_press.has_value()) << "“Далее →” is live on the last page";
    press(*next.node);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    run_until([&] { return std::chrono::steady_clock::now() > until; });  // time for a request it might start
    EXPECT_EQ(state().news_page, 2u);
    EXPECT_EQ(requests_to("/api/news?limit=6&offset=18"), 0u) << "a page past the last one was asked for";
    EXPECT_EQ(requests_to("/api/news?limit=6&offset=12"), 1u);

    // The card of the last page opens its article; the picture appears once it has been downloaded.
    ASSERT_EQ(requests_to("/media/news-1.png"), 0u);
    const Found card = find(layout(), text_is(title_of(1)));
    ASSERT_NE(card.node, nullptr);
    press(*card.node);
    const std::string picture_url = backend.url("/media/news-1.png");
    run_until([&] {
        return state().current_tab == app::Tab::NewsArticle && state().selected_article &&
               state().content_images.contains(picture_url);
    });
    EXPECT_EQ(state().selected_article->slug, kPictured);
    EXPECT_EQ(requests_to("/media/news-1.png"), 1u);
    // Laid out again after the picture came: the article page draws it.
    run_until([&] { return find(layout(), [](const ui::LayoutNode& n) { return kind_of<ui::ImageNode>(n) &&
                                                                                n.bounds.height == 260; }).node; });
    EXPECT_NE(find(layout(), text_is("Полный текст новости.")).node, nullptr);
}

}  // namespace
}  // namespace qm
