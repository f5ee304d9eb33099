#include "screens.hpp"

#include <QClipboard>

#include <fmt/format.h>

#include "assets/pictures.hpp"
#include "common/text.hpp"
#include "shell_fixture.hpp"
#include "ui_fixture.hpp"

namespace qm::screens {

namespace {

const app::Message* core_message(const ui::Message& m) { return m.get<app::Message>(); }

api::Profile player(std::string name) { return api::Profile{.id = "p-1", .name = std::move(name)}; }

migration::Progress half_way() {
    return {.current_file = "clients/skyward/mods/very-long-name-of-a-mod-with-a-version-1.20.1-3.4.5.jar",
            .copied_files = 120,
            .copied_bytes = 512 * 1048576ull,
            .total_bytes = 1024 * 1048576ull,
            .fraction = 0.5f};
}


// ---- the signed-in shell's states ----

std::vector<app::ServerDisplay> catalogue() {
    std::vector<app::ServerDisplay> rows;
    for (auto [slug, name] : {std::pair{"skyward", "Skyward"}, std::pair{"ironhold", "Железная крепость"},
                              std::pair{"tidewater", "Tidewater"}, std::pair{"emberfall", "Эмберфолл"}, std::pair{"frost", "Frost"}})
        rows.push_back(app::ServerDisplay{.slug = slug, .name = name});
    return rows;
}

constexpr std::string_view kPictureUrl = "https://cdn.quillmarsh.test/news/1.png";

api::NewsArticleItem story(int n, std::string title, std::optional<std::string> summary, bool picture) {
    api::NewsArticleItem a = article(fmt::format("news-{}", n), std::move(title), fmt::format("2024-03-{:02}T10:00:00Z", n));
    a.summary = std::move(summary);
    if (picture) a.image_url = std::string(kPictureUrl);
    return a;
}

std::vector<api::NewsArticleItem> three_stories() {
    return {story(5, "Обновление 1.4: новые биомы", "Мы добавили три биома, новых мобов и переработали генерацию пещер.", true),
            story(3, "Турнир строителей", "Регистрация открыта до конца месяца. Главный приз — уникальный плащ.", false),
            story(1, "Открытие сервера Frost", std::nullopt, false)};
}

void home(Screen& s) {
    s.state().servers = catalogue();
    s.state().recent_servers.slugs = {"emberfall", "skyward", "tidewater", "ironhold"};
    s.state().news_loading = false;
    s.state().news = three_stories();
    s.state().content_images[std::string(kPictureUrl)] = ui::testing::test_picture();
    signed_in(s, app::Tab::Dashboard);
}

std::vector<api::NewsArticleItem> long_page() {
    std::vector<api::NewsArticleItem> items;
    for (int i = 1; i <= 6; ++i)
        items.push_back(story(i, "Очень длинный заголовок новости о большом обновлении сервера номер " + std::to_string(i),
                              "Подробный рассказ о том, что изменилось: новые предметы, переработанные подземелья, "
                              "сезонные события, исправления ошибок и многое другое, о чём стоит прочитать полностью.",
                              i % 2 == 1));
    return items;
}

void news_list(Screen& s, std::uint64_t page, std::uint64_t total, std::vector<api::NewsArticleItem> items) {
    s.state().news_page = page;
    s.state().news_total = total;
    s.state().news_page_loading = false;
    s.state().news_page_items = std::move(items);
    s.state().content_images[std::string(kPictureUrl)] = ui::testing::test_picture();
    signed_in(s, app::Tab::News);
}

void article_page(Screen& s, api::NewsArticleItem a) {
    s.state().selected_article_slug = a.slug;
    s.state().selected_article = std::move(a);
    s.state().content_images[std::string(kPictureUrl)] = ui::testing::test_picture();
    signed_in(s, app::Tab::NewsArticle);
}

std::string long_body() {
    std::string body;
    for (int i = 1; i <= 30; ++i)
        body += fmt::format("Абзац {}. Сервер продолжает расти: мы добавили новые задания, переработали экономику и "
                            "сделали путешествия между мирами удобнее. Спасибо, что играете с нами!\n\n",
                            i);
    return body;
}
}  // namespace

void ensure_app() { ui::testing::ensure_app(); }

app::LogoHandles logos_for(float scale) {
    const assets::LogoHandles built = assets::LogoHandles::for_scale(scale);
    return app::LogoHandles{scale, built.large, built.medium, built.small};
}

Screen::Screen() {
    ensure_app();
    (void)harness.boot();
    state().logos = logos_for(1);
    rebuild();
}

void Screen::rebuild() { ui.rebuild(state().view(), kWindow); }

void Screen::handle(app::Message message) {
    app::Task task = harness.send(std::move(message));
    for (const auto& step : task.steps()) {
        if (const auto* widget = std::get_if<app::Task::Widget>(&step)) {
            rebuild();  // an operation finds the widgets of the state it follows
            ui.operate(widget->operation, kFrameTime);
        } else if (const auto* emitted = std::get_if<app::Task::Emit>(&step)) {
            handle(emitted->message);
        }
    }
}

void Screen::deliver(app::Message message) {
    handle(std::move(message));
    rebuild();
}

std::vector<app::Message> Screen::send(const ui::Event& event) {
    ui::Interface::Outcome outcome = ui.on_event(event, nullptr, kFrameTime);
    std::vector<app::Message> seen;
    for (const ui::Message& m : outcome.messages)
        if (const app::Message* core = core_message(m)) seen.push_back(*core);
    if (const auto* press = std::get_if<ui::KeyPressed>(&event); press && outcome.status == ui::EventStatus::Ignored) {
        for (const ui::Subscription& source : state().subscription())
            if (const auto* keys = std::get_if<ui::Subscription::Keys>(&source.source))
                if (auto m = keys->filter(press->key, true))
                    if (const app::Message* core = core_message(*m)) seen.push_back(*core);
    }
    for (const app::Message& m : seen) handle(m);
    rebuild();
    return seen;
}

std::vector<app::Message> Screen::click(ui::Point at) {
    (void)send(ui::MouseMoved{at});
    std::vector<app::Message> seen = send(ui::MousePressed{at});
    std::vector<app::Message> more = send(ui::MouseReleased{at});
    seen.insert(seen.end(), more.begin(), more.end());
    return seen;
}

std::vector<app::Message> Screen::key(ui::NamedKey named, ui::Modifiers modifiers) {
    ui::KeyEvent k{.key = named, .modifiers = modifiers};
    std::vector<app::Message> seen = send(ui::KeyPressed{k});
    (void)send(ui::KeyReleased{k});
    return seen;
}

std::vector<app::Message> Screen::type(std::string_view text) {
    std::vector<app::Message> seen;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = text::decode_at(text, i).len;
        std::vector<app::Message> one = send(ui::KeyPressed{ui::KeyEvent{.text = std::string(text.substr(i, len))}});
        seen.insert(seen.end(), one.begin(), one.end());
        i += len;
    }
    return seen;
}

const std::vector<GoldenState>& golden_states() {
    using app::ToastKind;
    static const std::vector<GoldenState> states = {
        {"splash", [](Screen& s) { s.state().restoring_session = true; }},
        {"splash_offline",
         [](Screen& s) {
             s.state().restoring_session = true;
             s.state().offline = true;
             s.state().reconnect_countdown = 5;
         }},
        {"sign_in_empty", [](Screen&) {}},
        {"sign_in_filled",
         [](Screen& s) {
             s.state().login_username = "Жора_Steve";
             s.state().login_password = "secret-42";
             s.rebuild();
             s.ui.operate(ui::WidgetOperation{.kind = ui::WidgetOperation::Kind::Focus, .id = "auth-username"}, kFrameTime);
         }},
        {"sign_in_busy",
         [](Screen& s) {
             s.state().login_username = "Жора_Steve";
             s.state().login_password = "secret-42";
             s.state().password_visible = true;
             s.state().login_in_progress = true;
             s.state().status_message = "Подключаемся к QuillMarsh…";
             s.state().add_toast("Введите логин и пароль", ToastKind::Warning);
         }},
        {"sign_in_scale2", [](Screen& s) { s.state().logos = logos_for(2); }, 2},
        {"migration_waiting",
         [](Screen& s) {
             s.state().migrating = true;
             s.state().config.game_directory = "/home/player/.quillmarsh";
             s.state().migration_target = std::filesystem::path("/mnt/games/QuillMarsh");
         }},
        {"migration_half",
         [](Screen& s) {
             s.state().migrating = true;
             s.state().config.game_directory = "/home/player/.quillmarsh";
             s.state().migration_target = std::filesystem::path("/mnt/games/QuillMarsh");
             migration::Progress p = half_way();
             p.total_files = 240;
             s.state().migration_progress = p;
         }},
        {"updated_notice",
         [](Screen& s) {
             s.state().updated_overlay_visible = true;
             s.state().updated_overlay_countdown = 5;
         }},
        {"welcome_avatar",
         [](Screen& s) {
             s.state().welcome_overlay_visible = true;
             s.state().welcome_overlay_countdown = 4;
             s.state().profile = player("Steve");
             s.state().avatar = ui::testing::test_picture();
         }},
        {"welcome_initial",
         [](Screen& s) {
             s.state().welcome_overlay_visible = true;
             s.state().welcome_overlay_countdown = 0;
             s.state().profile = player("ёжик");
         }},
        {"toasts",
         [](Screen& s) {
             s.state().restoring_session = true;
             s.state().add_toast("Настройки успешно сохранены", ToastKind::Success);
             s.state().add_toast("Не удалось открыть /home/player/.quillmarsh/clients/skyward/logs/latest-launch-output.log",
                                 ToastKind::Error);
             s.state().add_toast("Введите логин и пароль", ToastKind::Warning);
             s.state().add_toast("Логи скопированы в буфер обмена", ToastKind::Info);
         }},
        {"launch_half",
         [](Screen& s) {
             s.state().profile = player("Steve");
             s.state().servers = {app::ServerDisplay{.slug = "skyward", .name = "Skyward"}};
             s.state().selected_server = 0;
             s.state().launching = true;
             s.state().launch_status = "Синхронизация файлов…";
             s.state().launch_progress = 0.5f;
         }},
        {"controls_close_hovered", [](Screen& s) { (void)s.send(ui::MouseMoved{{1167 + 41 + 30, 46}}); }},
        {"controls_close_pressed",
         [](Screen& s) {
             (void)s.send(ui::MouseMoved{{1167 + 41 + 30, 46}});
             (void)s.send(ui::MousePressed{{1167 + 41 + 30, 46}});
         }},
        // ---- the signed-in shell ----
        {"home_full", home},
        {"home_empty_catalogue",
         [](Screen& s) {
             home(s);
             s.state().servers.clear();
         }},
        {"home_recent_missing",
         [](Screen& s) {
             home(s);
             s.state().recent_servers.slugs = {"gone", "renamed"};
         }},
        {"home_news_loading",
         [](Screen& s) {
             home(s);
             s.state().news.clear();
             s.state().news_loading = true;
         }},
        {"home_news_error_stale",
         [](Screen& s) {
             home(s);
             s.state().news_error = "Не удалось подключиться к серверу";
         }},
        {"home_one_news",
         [](Screen& s) {
             home(s);
             s.state().news.resize(1);
         }},
        {"news_loading",
         [](Screen& s) {
             news_list(s, 0, 13, {});
             s.state().news_page_loading = true;
         }},
        {"news_error",
         [](Screen& s) {
             news_list(s, 1, 13, {});
             s.state().news_page_error = "Сервер вернул ошибку 503";
         }},
        {"news_empty", [](Screen& s) { news_list(s, 0, 0, {}); }},
        {"news_four", [](Screen& s) {
             std::vector<api::NewsArticleItem> items = three_stories();
             items.push_back(story(2, "Ивент выходного дня", "Двойной опыт всю субботу.", true));
             news_list(s, 0, 4, std::move(items));
         }},
        {"news_long_page", [](Screen& s) { news_list(s, 0, 13, long_page()); }},
        {"news_last_page", [](Screen& s) { news_list(s, 2, 13, {story(7, "Самая первая новость", "С чего всё началось.", false)}); }},
        {"article_loading",
         [](Screen& s) {
             s.state().selected_article_slug = "news-5";
             signed_in(s, app::Tab::NewsArticle);
         }},
        {"article_error",
         [](Screen& s) {
             s.state().selected_article_slug = "news-5";
             s.state().article_error = "Новость не найдена";
             signed_in(s, app::Tab::NewsArticle);
         }},
        {"article_picture_scrolled",
         [](Screen& s) {
             api::NewsArticleItem a = three_stories()[0];
             a.body = long_body();
             article_page(s, std::move(a));
             (void)s.send(ui::WheelScrolled{{700, 400}, {0, -4}});
         }},
        {"article_plain",
         [](Screen& s) {
             api::NewsArticleItem a = story(3, "Турнир строителей", std::nullopt, false);
             a.published_at.reset();
             a.body = "Регистрация открыта до конца месяца.\nГлавный приз — уникальный плащ.";
             article_page(s, std::move(a));
         }},
        {"topbar_game_100h",
         [](Screen& s) {
             home(s);
             s.state().running_game = app::RunningGame{.server_name = "Skyward", .elapsed_secs = 360000};
             s.rebuild();
         }},
        {"topbar_avatar",
         [](Screen& s) {
             home(s);
             s.state().avatar = ui::testing::test_picture();
             s.rebuild();
         }},
        {"topbar_initial", [](Screen& s) { signed_in(s, app::Tab::Dashboard, "ёжик"); }},
        {"topbar_long_name", [](Screen& s) { signed_in(s, app::Tab::Dashboard, "Великий_Строитель_Северных_Земель"); }},
        {"sidebar_auth", [](Screen& s) { signed_in(s, app::Tab::Auth); }},
        {"sidebar_servers", [](Screen& s) { signed_in(s, app::Tab::Servers); }},
        {"sidebar_server_detail", [](Screen& s) { signed_in(s, app::Tab::ServerDetail); }},
        {"sidebar_settings", [](Screen& s) { signed_in(s, app::Tab::Settings); }},
    };
    return states;
}

QImage render_golden(const GoldenState& golden) {
    Screen screen;
    golden.prepare(screen);
    screen.rebuild();
    return screen.render(golden.scale);
}

std::vector<const ui::LayoutNode*> find_all(const ui::LayoutNode& root,
                                            const std::function<bool(const ui::LayoutNode&)>& predicate) {
    std::vector<const ui::LayoutNode*> found;
    std::function<void(const ui::LayoutNode&)> walk = [&](const ui::LayoutNode& n) {
        if (predicate(n)) found.push_back(&n);
        for (const auto& child : n.children) walk(child);
    };
    walk(root);
    return found;
}

const ui::LayoutNode* find_id(const ui::LayoutNode& root, std::string_view id) {
    auto found = find_all(root, [&](const ui::LayoutNode& n) { return n.element && n.element->id == id; });
    return found.empty() ? nullptr : found.front();
}

}  // namespace qm::screens
