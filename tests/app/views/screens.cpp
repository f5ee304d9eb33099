/*
 * Puts the launcher's interface into chosen states for tests and renders them to images. Input
 * events go to the interface through Screen, the messages they yield are run against the launcher,
 * and the interface is then laid out again from the changed state. The golden states are prepare
 * functions that each work on a new Screen, some with a scale or view of their own, and
 * render_golden turns one into a picture. Values written straight into the state appear only after
 * a rebuild, so a prepare function that goes on to scroll, focus or click needs a layout of the
 * new state first.
 */
#include "screens.hpp"
#include "server_states.hpp"

#include <QClipboard>

#include <fmt/format.h>

#include "assets/pictures.hpp"
#include "common/text.hpp"
#include "debug_console/presentation.hpp"
#include "theme/palette.hpp"
#include "shell_fixture.hpp"
#include "support/content_panel.hpp"
#include "theme/styles.hpp"
#include "ui_fixture.hpp"

namespace qm::screens {

namespace {

// Callers test the result for null, which marks a ui message that carries something other than an
// app::Message, and copy the message out at once.
const app::Message* core_message(const ui::Message& m) { return m.get<app::Message>(); }

api::Profile player(std::string name) { return api::Profile{.id = "p-1", .name = std::move(name)}; }

// The byte counts and the fraction are set separately and have to be kept in step by hand: 512 of
// 1024 MiB is 0.5. The total number of files is not set here; migration_half adds 240, so that 120
// copied files are half as well.
migration::Progress half_way() {
    return {.current_file = "clients/skyward/mods/very-long-name-of-a-mod-with-a-version-1.20.1-3.4.5.jar",
            .copied_files = 120,
            .copied_bytes = 512 * 1048576ull,
            .total_bytes = 1024 * 1048576ull,
            .fraction = 0.5f};
}

// The settings tab of the shell, signed in as Steve (with this privilege; empty: none), memory 4096 of 16384.
std::function<void(Screen&)> settings_with(std::string privilege) {
    // Captures by value, because the returned function is kept in the static list of golden states
    // and outlives the argument.
    return [privilege](Screen& s) {
        api::Profile p = player("Steve");
        if (!privilege.empty()) p.privilege = privilege;
        s.state().profile = p;
        s.state().max_memory_mb = 16384;
        s.state().config.memory_mb = 4096;
        // A fixed path keeps the harness's temporary folder out of the picture.
        s.state().game_directory_input = "/home/player/.quillmarsh";
        s.state().current_tab = app::Tab::Settings;
    };
}

// The settings page alone where the signed-in shell frames it at 1280 × 720 (the content panel at (294, 84),
// 954 × 604, and 18 inside it), this wide, over the window's colour: for what the shell cannot show, a page
// without a profile (the root view shows the sign-in screen then) and a narrower page.
std::function<ui::Element(const app::Launcher&)> settings_page(float width) {
    return [width](const app::Launcher& l) {
        // The height is the panel's 604 less the 18 inside it at top and bottom, so 568. The same
        // sum on the width, 954 - 36 = 918, gives the full-width value that settings_no_profile
        // passes.
        ui::Element page = ui::container(l.view_settings()).width(width).height(568);
        // The padding runs top, right, bottom, left and puts the page where the shell would: 84 +
        // 18 = 102 from the top and 294 + 18 = 312 from the left.
        return ui::Element(ui::container(page)
                               .width(ui::Fill)
                               .height(ui::Fill)
                               .padding({102, 0, 0, 312})
                               .style(ui::ContainerStyle{.background = theme::BG_WINDOW}));
    };
}


// ---- the signed-in shell's states ----

std::vector<app::ServerDisplay> catalogue() {
    // Only slug and name are filled in. The recent list in home refers to these slugs, so a slug
    // renamed here has to be renamed there too, or that entry matches no server, as in
    // home_recent_missing.
    std::vector<app::ServerDisplay> rows;
    for (auto [slug, name] : {std::pair{"skyward", "Skyward"}, std::pair{"ironhold", "Железная крепость"},
                              std::pair{"tidewater", "Tidewater"}, std::pair{"emberfall", "Эмберфолл"}, std::pair{"frost", "Frost"}})
        rows.push_back(app::ServerDisplay{.slug = slug, .name = name});
    return rows;
}

// Serves as the key that ties a story to its picture: story writes it to image_url, and the page
// helpers store the test picture in content_images under the same string.
constexpr std::string_view kPictureUrl = "https://cdn.quillmarsh.test/news/1.png";

// The number n gives both the slug and the day of the month, padded to two digits: 5 becomes
// news-5, published on day 05. It has to stay within 1 to 31 for the timestamp to be a real date.
api::NewsArticleItem story(int n, std::string title, std::optional<std::string> summary, bool picture) {
    api::NewsArticleItem a = article(fmt::format("news-{}", n), std::move(title), fmt::format("2024-03-{:02}T10:00:00Z", n));
    a.summary = std::move(summary);
    if (picture) a.image_url = std::string(kPictureUrl);
    return a;
}

// Runs from newest to oldest, and only the first story has a picture. Other states build on that
// order: home_one_news keeps just the first story, and article_picture_scrolled takes it as its
// article.
std::vector<api::NewsArticleItem> three_stories() {
    return {story(5, "Обновление 1.4: новые биомы", "Мы добавили три биома, новых мобов и переработали генерацию пещер.", true),
            story(3, "Турнир строителей", "Регистрация открыта до конца месяца. Главный приз — уникальный плащ.", false),
            story(1, "Открытие сервера Frost", std::nullopt, false)};
}

// The recent list names four of the five catalogue slugs in an order of its own, so recent order
// and catalogue order can be told apart. States that vary this page call home first and change the
// state afterwards, since home would overwrite their values.
void home(Screen& s) {
    s.state().servers = catalogue();
    s.state().recent_servers.slugs = {"emberfall", "skyward", "tidewater", "ironhold"};
    s.state().news_loading = false;
    s.state().news = three_stories();
    s.state().content_images[std::string(kPictureUrl)] = ui::testing::test_picture();
    signed_in(s, app::Tab::Dashboard);
}

// Fills a page with six stories whose titles and summaries are long. The odd numbers 1, 3 and 5
// get a picture, so rows with and without one alternate.
std::vector<api::NewsArticleItem> long_page() {
    std::vector<api::NewsArticleItem> items;
    for (int i = 1; i <= 6; ++i)
        items.push_back(story(i, "Очень длинный заголовок новости о большом обновлении сервера номер " + std::to_string(i),
                              "Подробный рассказ о том, что изменилось: новые предметы, переработанные подземелья, "
                              "сезонные события, исправления ошибок и многое другое, о чём стоит прочитать полностью.",
                              i % 2 == 1));
    return items;
}

// The page number counts from zero. The totals fit pages of six: 13 stories make 6 + 6 + 1, which
// is why news_last_page shows page 2 with a single story. The loading flag is cleared here, so
// news_loading sets it again after the call.
void news_list(Screen& s, std::uint64_t page, std::uint64_t total, std::vector<api::NewsArticleItem> items) {
    s.state().news_page = page;
    s.state().news_total = total;
    s.state().news_page_loading = false;
    s.state().news_page_items = std::move(items);
    s.state().content_images[std::string(kPictureUrl)] = ui::testing::test_picture();
    signed_in(s, app::Tab::News);
}

void article_page(Screen& s, api::NewsArticleItem a) {
    // The slug has to be copied before the next statement moves the article away; in the other
    // order it would be read from a moved-from object.
    s.state().selected_article_slug = a.slug;
    s.state().selected_article = std::move(a);
    s.state().content_images[std::string(kPictureUrl)] = ui::testing::test_picture();
    signed_in(s, app::Tab::NewsArticle);
}

// Thirty numbered paragraphs with blank lines between them give the article page something to
// scroll, and the numbers show how far a picture has moved down.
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

// Copies the handles from the assets' type into the launcher's own and records the scale beside
// them. The scale should match the one the state is rendered at, as in sign_in_scale2, which uses
// 2 for both; a new Screen starts with 1.
app::LogoHandles logos_for(float scale) {
    const assets::LogoHandles built = assets::LogoHandles::for_scale(scale);
    return app::LogoHandles{scale, built.large, built.medium, built.small};
}

Screen::Screen() {
    // Comes before the boot, the logos and the first layout, so that none of them runs without the
    // application.
    ensure_app();
    (void)harness.boot();
    state().logos = logos_for(1);
    // Gives send a layout to work on from the start. The controls_close states rely on it, as they
    // send mouse events without a rebuild of their own.
    rebuild();
}

// Draws the single page inside the content panel when one is set, otherwise the launcher's whole
// view, always at the window's fixed size. Assigning page or writing to the state changes neither
// the picture nor what events can hit until this runs.
void Screen::rebuild() { ui.rebuild(page ? test::in_content_panel(page(state())) : state().view(), kWindow); }

// Runs a message and then the steps of the task it returns, in order. An emitted message is
// handled by recursion, so all that follows from it is finished before the next step begins. Steps
// other than widget operations and emitted messages are passed over. There is no rebuild at the
// end; deliver and send add it.
void Screen::handle(app::Message message) {
    // The local work answers at once, as its jobs would before the next frame.
    app::Task task = harness.send_settled(std::move(message));
    for (const auto& step : task.steps()) {
        if (const auto* widget = std::get_if<app::Task::Widget>(&step)) {
            rebuild();  // an operation finds the widgets of the state it follows
            ui.operate(widget->operation, kFrameTime);
        } else if (const auto* emitted = std::get_if<app::Task::Emit>(&step)) {
            handle(emitted->message);
        }
    }
}

// Feeds in a message that no input event produced, such as the result of a request. The closing
// rebuild is needed because handle lays the interface out only ahead of a widget operation, and a
// message may cause none.
void Screen::deliver(app::Message message) {
    handle(std::move(message));
    rebuild();
}

// Returns the launcher messages that the event itself caused, from widgets first and then from key
// subscriptions. Messages emitted later, while these are handled, are run but not returned.
std::vector<app::Message> Screen::send(const ui::Event& event) {
    ui::Interface::Outcome outcome = ui.on_event(event, nullptr, kFrameTime);
    std::vector<app::Message> seen;
    for (const ui::Message& m : outcome.messages)
        if (const app::Message* core = core_message(m)) seen.push_back(*core);
    // Subscriptions see a key press only when the widgets ignored it, so a key that a focused
    // field has taken does not also act as a shortcut. Key releases never reach them. Each
    // subscription whose filter accepts the key adds its message; the search does not stop at the
    // first.
    if (const auto* press = std::get_if<ui::KeyPressed>(&event); press && outcome.status == ui::EventStatus::Ignored) {
        for (const ui::Subscription& source : state().subscription())
            if (const auto* keys = std::get_if<ui::Subscription::Keys>(&source.source))
                if (auto m = keys->filter(press->key, true))
                    if (const app::Message* core = core_message(*m)) seen.push_back(*core);
    }
    // Handling starts only once all messages are collected, so every subscription filter has seen
    // the state as it was before the event.
    for (const app::Message& m : seen) handle(m);
    // One rebuild serves all the messages of the event, and it runs even when there were none.
    rebuild();
    return seen;
}

// Moves the pointer to the place first, as a real click would, and drops the messages of that move
// from the result, though they are still handled. The interface is rebuilt between press and
// release, so a press that changes the layout can leave something else under the same point when
// the button comes up.
std::vector<app::Message> Screen::click(ui::Point at) {
    (void)send(ui::MouseMoved{at});
    std::vector<app::Message> seen = send(ui::MousePressed{at});
    std::vector<app::Message> more = send(ui::MouseReleased{at});
    seen.insert(seen.end(), more.begin(), more.end());
    return seen;
}

// Only the messages of the press are returned; those of the release are handled and dropped. The
// event carries no text, so text input goes through type instead.
std::vector<app::Message> Screen::key(ui::NamedKey named, ui::Modifiers modifiers) {
    ui::KeyEvent k{.key = named, .modifiers = modifiers};
    std::vector<app::Message> seen = send(ui::KeyPressed{k});
    (void)send(ui::KeyReleased{k});
    return seen;
}

// Sends one key press for each character and handles it fully before the next. The index counts
// bytes and moves on by the decoded length: "ёж" is four bytes of UTF-8 and gives two presses of
// two bytes each. No releases are sent.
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

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid. An entry holds the name, the prepare function, and then optionally the scale and a view;
// settings_no_profile spells out the scale of 1 only to reach the view after it.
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
             // The focus operation works on the current layout, so the filled-in form is laid out
             // before it.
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
             // No migration_progress is set, which is what sets this state apart from
             // migration_half.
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
             // With no avatar set, the name has to supply the initial. Its first letter takes two
             // bytes in UTF-8 and lies outside the а–я range: ё is U+0451 and its capital U+0401,
             // so the fixed distance of 32 between other Russian small and capital letters does
             // not hold for it.
             s.state().profile = player("ёжик");
         }},
        {"toasts",
         [](Screen& s) {
             s.state().restoring_session = true;
             s.state().add_toast("Настройки успешно сохранены", ToastKind::Success);
             // The path has no spaces, so this long text offers no word boundary inside it for a
             // line break.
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
        {"settings_profile", settings_with("VIP")},
        {"settings_no_profile",
         [](Screen& s) {
             settings_with("")(s);
             s.state().profile.reset();
         },
         1, settings_page(918)},
        {"settings_status",
         [](Screen& s) {
             settings_with("")(s);
             s.state().status_message = "Настройки успешно сохранены";
         }},
        {"settings_memory_400", settings_with("VIP"), 1, settings_page(856)},
        {"settings_max_2048",
         [](Screen& s) {
             settings_with("VIP")(s);
             // Both values have to be lowered after the helper has run: it leaves the chosen
             // memory at 4096, which would be above the new maximum of 2048.
             s.state().max_memory_mb = 2048;
             s.state().config.memory_mb = 2048;
         }},
        {"controls_close_hovered", [](Screen& s) { (void)s.send(ui::MouseMoved{{1167 + 41 + 30, 46}}); }},
        {"controls_close_pressed",
         [](Screen& s) {
             (void)s.send(ui::MouseMoved{{1167 + 41 + 30, 46}});
             (void)s.send(ui::MousePressed{{1167 + 41 + 30, 46}});
         }},
        {"console_idle_empty", [](Screen& s) { s.deliver(app::msg::OpenDebugConsole{}); }},
        {"console_launching",
         [](Screen& s) {
             s.state().launching = true;
             s.state().launch_status = "Синхронизация файлов…";
             s.state().launch_progress = 0.25f;
             s.state().running_game = app::RunningGame{.server_name = "Skyward", .pid = 4812};
             // The log is filled before the console opens, so that opening it works on the
             // complete text; the other console states with lines keep the same order.
             fill_console(s, console_lines(12));
             s.deliver(app::msg::OpenDebugConsole{});
         }},
        {"console_running",
         [](Screen& s) {
             s.state().running_game = app::RunningGame{.server_name = "Skyward", .pid = 4812};
             fill_console(s, console_lines(30));
             s.deliver(app::msg::OpenDebugConsole{});
         }},
        {"console_following_2000",
         [](Screen& s) {
             fill_console(s, console_lines(2300));
             s.deliver(app::msg::OpenDebugConsole{});
         }},
        {"console_scrolled_up",
         [](Screen& s) {
             fill_console(s, console_lines(400));
             s.deliver(app::msg::OpenDebugConsole{});
             // The wheel event after this has a positive vertical step, which goes back up the
             // log; the article and description states use negative steps to go down.
             s.rebuild();
             (void)s.send(ui::WheelScrolled{{640, 400}, {0, 4}, false});
         }},
        {"crash_stack_trace",
         [](Screen& s) { show_crash(s, "Техно", 1, crash_lines()); }},
        {"crash_negative_exit",
         [](Screen& s) { show_crash(s, "Skyward", -1073741819, {"[main/ERROR]: Access violation", "§cfatal §lstop"}); }},
        {"update_available",
         [](Screen& s) {
             s.state().update_info = app::UpdateInfo{"https://dl.invalid/l", "0123456789abcdef0123456789abcdef", 25'000'000};
         }},
        {"update_downloading",
         [](Screen& s) {
             s.state().update_in_progress = true;
             s.state().update_progress = 0.5f;
             s.state().update_status = "Загрузка обновления… 50%";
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
             // Neither slug is in the catalogue, so the recent list is not empty and yet matches
             // no server.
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
             // The stories that home put in stay in place, so the error meets news loaded earlier.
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
             // A selected slug with neither an article nor an error is the loading case;
             // article_error differs from it only by its message.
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
             // Copies the story out of the temporary vector; a reference here would dangle after
             // this statement.
             api::NewsArticleItem a = three_stories()[0];
             a.body = long_body();
             article_page(s, std::move(a));
             (void)s.send(ui::WheelScrolled{{700, 400}, {0, -4}});
         }},
        {"article_plain",
         [](Screen& s) {
             api::NewsArticleItem a = story(3, "Турнир строителей", std::nullopt, false);
             // Together with the absent summary and picture, this leaves an article with only a
             // title and a body.
             a.published_at.reset();
             a.body = "Регистрация открыта до конца месяца.\nГлавный приз — уникальный плащ.";
             article_page(s, std::move(a));
         }},
        {"topbar_game_100h",
         [](Screen& s) {
             home(s);
             // 360000 seconds are exactly 100 hours, which gives the hours a third digit.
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
        {"sidebar_settings",
         [](Screen& s) {
             signed_in(s, app::Tab::Settings);
             s.state().game_directory_input = "/home/player/.quillmarsh";  // not the harness's temporary folder
         }},
        // The server pages, each drawn alone where the shell puts its pages.
        {"servers_empty",
         [](Screen& s) {
             five_servers(s.state());
             s.state().servers.clear();
             s.page = servers_page;
         }},
        {"servers_five_running",
         [](Screen& s) {
             five_servers(s.state());
             run_game_of(s.state(), 0);
             s.page = servers_page;
         }},
        {"servers_five_idle",
         [](Screen& s) {
             five_servers(s.state());
             s.state().selected_server = 1;
             s.page = servers_page;
         }},
        {"servers_fifty_middle",
         [](Screen& s) {
             fifty_servers(s.state());
             run_game_of(s.state(), 25);
             s.page = servers_page;
             // The list's scroll area enters the layout only with this rebuild, as page was set
             // just above; without it the snap would find no widget with that id. The amount of
             // 0.5 is a share of the way down, which fits the running game at index 25 of fifty.
             s.rebuild();
             s.ui.operate(ui::WidgetOperation{.kind = ui::WidgetOperation::Kind::SnapTo, .id = "servers-list-scroll",
                                              .amount = {0, 0.5f}},
                          kFrameTime);
         }},
        {"server_cards",
         [](Screen& s) {
             five_servers(s.state());
             run_game_of(s.state(), 2);
             // Draws the first three cards in a row, outside the list. The game runs on index 2,
             // so the picture holds two idle cards and one running, and the loop relies on at
             // least three servers being there.
             s.page = [](const app::Launcher& l) {
                 auto row = ui::row().spacing(12);
                 for (std::size_t i = 0; i < 3; ++i) row.push(l.view_server_card(i, l.servers[i], 221.5f, 187, 75));
                 return ui::Element(std::move(row));
             };
         }},
        {"detail_no_selection",
         [](Screen& s) {
             five_servers(s.state());
             // An index past the end of the five servers, so this covers a selection that points
             // at nothing.
             s.state().selected_server = 9;
             s.page = detail_page;
         }},
        {"detail_about_before", [](Screen& s) { five_servers(s.state()); open_detail(s, false, false); }},
        {"detail_about_after",
         [](Screen& s) {
             five_servers(s.state());
             // The reference is used again after open_detail to find the text node by its content,
             // so it depends on the servers list not being replaced or reallocated in between.
             std::string& description = s.state().servers[0].description;
             for (int i = 0; i < 6; ++i)
                 description += " Каждый сезон открывает новые ветки технологий: ракетные шахты, ядерные реакторы "
                                "и автоматические фабрики, которые работают, пока вы исследуете дальние планеты.";
             open_detail(s, true, false);
             // Three lines down inside the description's own area; the page around it stays put.
             const auto texts = find_all(s.layout(), [&](const ui::LayoutNode& n) {
                 const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
                 return t && t->content == description;
             });
             // When no node shows exactly this text, nothing is scrolled and the state is drawn as
             // it stands.
             if (!texts.empty())
                 (void)s.send(ui::WheelScrolled{{texts[0]->bounds.x + 40, texts[0]->bounds.y + 40}, {0, -3}});
         }},
        {"detail_mods_loading", [](Screen& s) { five_servers(s.state()); open_detail(s, false, true); }},
        {"detail_mods_failed",
         [](Screen& s) {
             five_servers(s.state());
             open_detail(s, false, true);
             // The failed reply carries the request number read from the state at this moment, so
             // it answers the request that is current.
             s.deliver(app::msg::ServerDetailLoaded{err(api::ApiError::connection()), s.state().server_detail_request});
             // Leaves only the page itself in the picture. The deliver above has already rebuilt,
             // so this shows with the rebuild in render_golden.
             s.state().toasts.clear();
         }},
        {"detail_mods",
         [](Screen& s) {
             five_servers(s.state());
             open_detail(s, true, true);
             s.deliver(app::msg::OptionalModToggled{"oculus", true});
         }},
        {"detail_search_one",
         [](Screen& s) {
             five_servers(s.state());
             open_detail(s, true, true);
             s.deliver(app::msg::ModSearchChanged{"JEI"});
         }},
        {"detail_search_none",
         [](Screen& s) {
             five_servers(s.state());
             open_detail(s, true, true);
             s.deliver(app::msg::ModSearchChanged{"optifine"});
         }},
        {"detail_sort_menu",
         [](Screen& s) {
             five_servers(s.state());
             open_detail(s, true, true);
             // Finds the sort control by its kind instead of by coordinates, so the state survives
             // changes of layout; the first pick list in the tree is the one clicked.
             const auto lists = find_all(s.layout(), [](const ui::LayoutNode& n) {
                 return n.element && std::holds_alternative<ui::PickListNode>(n.element->kind);
             });
             if (!lists.empty()) (void)s.click(lists[0]->bounds.center());
         }},
    };
    return states;
}

std::vector<std::string> console_lines(std::size_t count) {
    static const std::vector<std::string> kinds = {
        "[12:00:01] [Render thread/INFO]: Loading §aчанк §c42§r done",
        "[12:00:02] [Worker-1/WARN]: Slow tick, §lbehind§r by 3 ticks",
        "\tat net.minecraft.server.Tick.run(Tick.java:118)",
        "[12:00:03] [main/ERROR]: Could not load &x&f&f&8&8&0&0orange&r texture",
        "java.lang.IllegalStateException: broken state",
        "\tat net.minecraft.client.Main.main(Main.java:42)",
        "[QuillMarsh] Игровой процесс запущен (PID: 4812)",
        "[12:00:04] [Server thread/DEBUG]: tick 4711 took 12 ms",
        "§9Синий §oкурсив§r и &#ff55ffрозовый",
        "[12:00:05] [Render thread/INFO]: Saved screenshot https://example.net/a?b=1&c=2",
    };
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(kinds[i % kinds.size()] + " #" + std::to_string(i));
    return out;
}

// Holds colour codes inside an exception's message and its cause, and one "at" line that follows a
// warning instead of an exception.
std::vector<std::string> crash_lines() {
    return {"[12:30:00] [Render thread/INFO]: Stopping!",
            "[12:30:00] [Render thread/ERROR]: Unreported exception thrown!",
            "java.lang.NullPointerException: Cannot invoke \"§cWorld§r.getBlock()\"",
            "\tat net.minecraft.client.World.tick(World.java:512)",
            "\tat net.minecraft.client.Main.run(Main.java:88)",
            "Caused by: java.io.IOException: §6disk full",
            "\t... 12 more",
            "[12:30:01] [main/WARN]: Crash report saved",
            "\tat net.minecraft.CrashReport.save(CrashReport.java:40)",
            "[QuillMarsh ОШИБКА] Игра завершилась с ошибкой"};
}

// Leaves the log as it would be after a full synchronisation, without running one. Text, spans,
// line count and flags describe the same content and have to be changed together.
void fill_console(Screen& s, const std::vector<std::string>& lines) {
    auto& st = s.state();
    for (const auto& line : lines) st.debug_log.append(line);
    std::string joined;
    // Joins the lines the log has kept, not those passed in, so any limit that append applies
    // shows in the text. The break goes before every line but the first, which leaves no empty
    // line at the end.
    for (std::size_t i = 0; i < st.debug_log.lines.size(); ++i) joined += (i > 0 ? "\n" : "") + st.debug_log.lines[i];
    auto shown = debug_console::minecraft_presentation(joined);
    st.debug_log.content = app::EditorContent(shown.text);
    st.debug_log.spans = shown.spans;
    // Counting every line as synchronised, with nothing left to trim and the dirty flag off, marks
    // the editor's content as up to date.
    st.debug_log.synced_lines = st.debug_log.lines.size();
    st.debug_log.pending_trim.clear();
    st.debug_log.dirty = false;
    st.debug_log.recreated = true;
    ++st.debug_log.revision;
}

// The exit code is a signed 32-bit number, so large unsigned codes arrive as negative ones:
// 0xC0000005 is 3221225477, and less 4294967296 that is the -1073741819 of crash_negative_exit.
void show_crash(Screen& s, std::string server, std::int32_t exit_code, std::vector<std::string> lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + lines[i];
    auto shown = debug_console::minecraft_presentation(joined);
    s.state().crash_log = app::EditorContent(shown.text);
    s.state().crash_log_spans = shown.spans;
    // The report keeps the raw lines with their colour codes, while crash_log above holds the
    // converted text. The lines are moved here, so the joined text has to be built earlier.
    s.state().crash_report = app::CrashReportInfo{std::move(server), std::move(lines), exit_code};
    s.rebuild();
    s.deliver(app::msg::ScrollCrashLogToBottom{});
}

// Each call starts from a new Screen, so no state leaks from one picture into the next. The final
// layout takes in whatever prepare wrote without a rebuild, and scrolled or focused states count
// on the interface keeping those positions through it.
QImage render_golden(const GoldenState& golden) {
    Screen screen;
    golden.prepare(screen);
    // A view of its own takes the place of both the root view and the page, and is built from the
    // prepared state.
    if (golden.view) screen.ui.rebuild(golden.view(screen.state()), kWindow);
    else screen.rebuild();
    return screen.render(golden.scale);
}

// Walks the tree depth first and lists a node before its children, in layout order. The pointers
// lead into the given tree and are good only as long as it is; click and send rebuild the
// interface, so take what is needed from the nodes before calling them.
std::vector<const ui::LayoutNode*> find_all(const ui::LayoutNode& root,
                                            const std::function<bool(const ui::LayoutNode&)>& predicate) {
    std::vector<const ui::LayoutNode*> found;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const ui::LayoutNode&)> walk = [&](const ui::LayoutNode& n) {
        if (predicate(n)) found.push_back(&n);
        for (const auto& child : n.children) walk(child);
    };
    walk(root);
    return found;
}

// Nodes without an element are skipped. If several share the id, the first in find_all's order is
// returned; if none has it, the result is null.
const ui::LayoutNode* find_id(const ui::LayoutNode& root, std::string_view id) {
    auto found = find_all(root, [&](const ui::LayoutNode& n) { return n.element && n.element->id == id; });
    return found.empty() ? nullptr : found.front();
}

}  // namespace qm::screens
