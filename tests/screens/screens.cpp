/*
 * Runs the real view and the real update without a window, so that tests can press, type and take
 * pictures. An event goes to the interface, the messages it yields go through the update, the
 * widget operations and further messages of the resulting tasks are carried out, and the view is
 * built again from the new state. A direct change to the state becomes visible only after a
 * rebuild. The golden states use the same path to set up a scene, which is then drawn on a screen
 * of its own.
 */
#include "screens.hpp"
#include "server_states.hpp"

#include <QClipboard>

#include "assets/pictures.hpp"
#include "common/text.hpp"
#include "theme/styles.hpp"
#include "ui_fixture.hpp"

namespace qm::screens {

namespace {

// Interface messages can carry other types than the launcher's, and callers test the result for
// null to skip those.
const app::Message* core_message(const ui::Message& m) { return m.get<app::Message>(); }

api::Profile player(std::string name) { return api::Profile{.id = "p-1", .name = std::move(name)}; }

// The figures agree with each other: 512 of 1024 MiB gives the fraction 0.5. The total number of
// files is not set here, so the caller fills it in.
migration::Progress half_way() {
    return {.current_file = "clients/skyward/mods/very-long-name-of-a-mod-with-a-version-1.20.1-3.4.5.jar",
            .copied_files = 120,
            .copied_bytes = 512 * 1048576ull,
            .total_bytes = 1024 * 1048576ull,
            .fraction = 0.5f};
}

}  // namespace

void ensure_app() { ui::testing::ensure_app(); }

// The scale is stored beside the pictures built for it, so the two must be replaced together.
app::LogoHandles logos_for(float scale) {
    const assets::LogoHandles built = assets::LogoHandles::for_scale(scale);
    return app::LogoHandles{scale, built.large, built.medium, built.small};
}

// The application has to exist before anything is booted or drawn. The logos go into the state
// before the first build, so a new screen has a finished layout and can be clicked at once.
Screen::Screen() {
    ensure_app();
    (void)harness.boot();
    state().logos = logos_for(1);
    rebuild();
}

namespace {

// Puts a page where the shell would show it, over the background and inside the glass panel. With
// the offsets of 84 from the top and 294 from the left, the panel ends at 294 + 954 = 1248 and 84
// + 604 = 688, which leaves 32 pixels at the right and at the bottom of the window.
ui::Element in_content_panel(ui::Element page) {
    auto panel = ui::container(ui::container(std::move(page)).width(ui::Fill).height(ui::Fill).padding(18))
                     .width(954)
                     .height(604)
                     .style(theme::shell_glass_style);
    return ui::stack({ui::image(assets::background()).width(ui::Fill).height(ui::Fill).fit(ui::ContentFit::Cover),
                      ui::container(std::move(panel)).padding({84, 0, 0, 294})})
        .width(ui::Fill)
        .height(ui::Fill);
}

}  // namespace

// With `page` set, that page alone is drawn in the panel; otherwise the launcher's full view is.
// Both read the current state, so this is also what makes direct state changes visible.
void Screen::rebuild() { ui.rebuild(page ? in_content_panel(page(state())) : state().view(), kWindow); }

// Passes one message through the update and then carries out the task's steps in order. Only
// widget operations and emitted messages are acted on; other steps are passed over. The view may
// be out of date on return, so callers rebuild afterwards.
void Screen::handle(app::Message message) {
    app::Task task = harness.send(std::move(message));
    for (const auto& step : task.steps()) {
        if (const auto* widget = std::get_if<app::Task::Widget>(&step)) {
            rebuild();  // an operation finds the widgets of the state it follows
            ui.operate(widget->operation, kFrameTime);
        } else if (const auto* emitted = std::get_if<app::Task::Emit>(&step)) {
            // The emitted message is handled completely, with its own steps, before the next step
            // of this task begins.
            handle(emitted->message);
        }
    }
}

// For messages that no input event produces, such as a reply from the server. Unlike `handle`, it
// leaves the layout up to date.
void Screen::deliver(app::Message message) {
    handle(std::move(message));
    rebuild();
}

// Returns just the messages this event caused directly. Those that the update emits in turn are
// handled too but not reported, so tests see what the view sent and not what followed from it.
std::vector<app::Message> Screen::send(const ui::Event& event) {
    ui::Interface::Outcome outcome = ui.on_event(event, nullptr, kFrameTime);
    std::vector<app::Message> seen;
    for (const ui::Message& m : outcome.messages)
        if (const app::Message* core = core_message(m)) seen.push_back(*core);
    // The keyboard subscription is asked only when no widget took the key press. Without this
    // condition, a key used by an input could send a second message.
    if (const auto* press = std::get_if<ui::KeyPressed>(&event); press && outcome.status == ui::EventStatus::Ignored) {
        for (const ui::Subscription& source : state().subscription())
            if (const auto* keys = std::get_if<ui::Subscription::Keys>(&source.source))
                if (auto m = keys->filter(press->key, true))
                    if (const app::Message* core = core_message(*m)) seen.push_back(*core);
    }
    // Handling waits until all messages are collected, because it changes the state whose
    // subscriptions were just being read.
    for (const app::Message& m : seen) handle(m);
    rebuild();
    return seen;
}

// The pointer is moved to the place first, so that the widget there is hovered when the press
// arrives.
std::vector<app::Message> Screen::click(ui::Point at) {
    (void)send(ui::MouseMoved{at});
    std::vector<app::Message> seen = send(ui::MousePressed{at});
    // The release meets the layout as rebuilt after the press: if the press opened or closed
    // something, the release lands on the new view. Its messages follow those of the press.
    std::vector<app::Message> more = send(ui::MouseReleased{at});
    seen.insert(seen.end(), more.begin(), more.end());
    return seen;
}

// Only what the press sends is returned; the release is delivered so that the key does not remain
// down.
std::vector<app::Message> Screen::key(ui::NamedKey named, ui::Modifiers modifiers) {
    ui::KeyEvent k{.key = named, .modifiers = modifiers};
    std::vector<app::Message> seen = send(ui::KeyPressed{k});
    (void)send(ui::KeyReleased{k});
    return seen;
}

// Sends one key press for each code point, with the text alone and no named key. "Жо" is four
// bytes and becomes two presses of two bytes each; cutting by bytes would hand the input broken
// UTF-8.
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

// The list is built on the first call and lives until the program ends, so references to its
// entries stay valid. A scene that needs to find a widget must rebuild first, since the layout
// does not yet know its state changes.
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
             // The focus operation has to run on a tree built from the filled-in state.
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
             // Completes the figures to 120 of 240 files, in step with the half of the bytes.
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
             // No avatar is set in this scene, and the name starts with a lowercase letter of two
             // bytes, so taking its first byte as the initial would spoil the picture.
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
             // An index into the list assigned just above, so 0 is its one entry.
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
        // The server pages, each drawn alone where the shell puts its pages.
        {"servers_empty",
         [](Screen& s) {
             five_servers(s.state());
             // The list is emptied after the common setup, so the rest of that setup stays in
             // place.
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
             // The page must be laid out before the list can be scrolled, since the operation
             // looks for the scroll area by its id. The amount is a share of the way, so 0.5 is
             // the middle.
             s.rebuild();
             s.ui.operate(ui::WidgetOperation{.kind = ui::WidgetOperation::Kind::SnapTo, .id = "servers-list-scroll",
                                              .amount = {0, 0.5f}},
                          kFrameTime);
         }},
        {"server_cards",
         [](Screen& s) {
             five_servers(s.state());
             run_game_of(s.state(), 2);
             // Draws three cards in a row without the page around them. The third is index 2, the
             // one whose game was marked as running above.
             s.page = [](const app::Launcher& l) {
                 auto row = ui::row().spacing(12);
                 for (std::size_t i = 0; i < 3; ++i) row.push(l.view_server_card(i, l.servers[i], 221.5f, 187, 75));
                 return ui::Element(std::move(row));
             };
         }},
        {"detail_no_selection",
         [](Screen& s) {
             five_servers(s.state());
             s.state().selected_server = 9;
             s.page = detail_page;
         }},
        {"detail_about_before", [](Screen& s) { five_servers(s.state()); open_detail(s, false, false); }},
        {"detail_mods_loading", [](Screen& s) { five_servers(s.state()); open_detail(s, false, true); }},
        {"detail_mods_failed",
         [](Screen& s) {
             five_servers(s.state());
             open_detail(s, false, true);
             // The failed reply carries the number of the request now pending, so that it is
             // matched to the page just opened.
             s.deliver(app::msg::ServerDetailLoaded{err(api::ApiError::connection()), s.state().server_detail_request});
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
             // Whether the menu is open is kept by the interface and not by the launcher state, so
             // it is opened with a real click. The list is searched for by kind, without a fixed
             // position.
             const auto lists = find_all(s.layout(), [](const ui::LayoutNode& n) {
                 return n.element && std::holds_alternative<ui::PickListNode>(n.element->kind);
             });
             if (!lists.empty()) (void)s.click(lists[0]->bounds.center());
         }},
    };
    return states;
}

// A new screen for each picture keeps scenes independent of each other. The rebuild brings in what
// the scene wrote directly to the state, while focus, scroll position and an open menu carry over
// from the interface.
QImage render_golden(const GoldenState& golden) {
    Screen screen;
    golden.prepare(screen);
    screen.rebuild();
    return screen.render(golden.scale);
}

// Walks depth first, the root included and each parent before its children, so the first match is
// the outermost on its branch. The pointers lead into the given tree and must not be used after it
// is rebuilt.
std::vector<const ui::LayoutNode*> find_all(const ui::LayoutNode& root,
                                            const std::function<bool(const ui::LayoutNode&)>& predicate) {
    std::vector<const ui::LayoutNode*> found;
    // The walk is held in a named function object because a lambda has no name by which to call
    // itself.
    std::function<void(const ui::LayoutNode&)> walk = [&](const ui::LayoutNode& n) {
        if (predicate(n)) found.push_back(&n);
        for (const auto& child : n.children) walk(child);
    };
    walk(root);
    return found;
}

// Gives the first match in tree order, or null when no element has this id, so callers check the
// result before using it.
const ui::LayoutNode* find_id(const ui::LayoutNode& root, std::string_view id) {
    auto found = find_all(root, [&](const ui::LayoutNode& n) { return n.element && n.element->id == id; });
    return found.empty() ? nullptr : found.front();
}

}  // namespace qm::screens
