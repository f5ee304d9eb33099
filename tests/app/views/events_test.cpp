// Presses and keys on the real view, through the interface, into the real update.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "screens.hpp"

namespace qm::screens {
namespace {

namespace msg = app::msg;

// Prints the index of each message's alternative, not its payload, so a failed comparison shows
// which kinds came and in what order: alternatives 3 and 7 give "tags 3 7 ", and an empty list
// gives "none".
std::string tags(const std::vector<app::Message>& messages) {
    std::string out;
    for (const auto& m : messages) out += fmt::format("{} ", m.index());
    return out.empty() ? "none" : "tags " + out;
}

// The centre of the first text element reading exactly this.
ui::Point centre_of_text(const Screen& s, std::string_view content) {
    // A layout node may carry no element, so the pointer is tested before its kind is read. The
    // match is on the whole text, and a label that merely contains it does not count.
    auto found = find_all(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
        return t && t->content == content;
    });
    // The check is a non-fatal one because the function returns a value, which a fatal assertion
    // does not allow. A missing text marks the test as failed and the caller goes on with a
    // default point.
    EXPECT_FALSE(found.empty()) << content;
    return found.empty() ? ui::Point{} : found.front()->bounds.center();
}

// One row of the press table. `prepare` changes the state before the view is built, and `where` is
// asked for its point only afterwards, so it can look the point up in the finished layout. `want`
// is the complete list of messages in order, so one message too many fails as surely as a missing
// one.
struct PressCase {
    std::string_view name;
    std::function<void(app::Launcher&)> prepare;
    std::function<ui::Point(const Screen&)> where;
    std::vector<app::Message> want;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name as its parameter
// value. It has to stay in the namespace of the struct.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

ui::Point at(float x, float y) { return {x, y}; }
// The coordinates are captured by value because the returned function outlives this call. They are
// window positions that ignore the layout, so the cases using them have to be adjusted when the
// view's geometry moves.
std::function<ui::Point(const Screen&)> fixed(float x, float y) {
    return [=](const Screen&) { return at(x, y); };
}
// The capture copies the view, not the characters behind it. The callers pass string literals,
// which live as long as the program; a temporary string here would dangle by the time the test
// runs.
std::function<ui::Point(const Screen&)> on_text(std::string_view content) {
    return [=](const Screen& s) { return centre_of_text(s, content); };
}

// Sets the field directly, without a message, so the core's update does not run and the change
// shows only after a rebuild.
void offline(app::Launcher& s) { s.offline = true; }
void launching(app::Launcher& s) {
    s.launching = true;
    s.launch_status = "Подготовка";
}

class Presses : public ::testing::TestWithParam<PressCase> {};

TEST_P(Presses, SendOnlyTheirMessages) {
    Screen s;
    // The order matters: the state first, then the rebuild that lays it out, then the point, which
    // `on_text` reads from that new layout.
    GetParam().prepare(s.state());
    s.rebuild();
    const std::vector<app::Message> got = s.click(GetParam().where(s));
    EXPECT_EQ(got, GetParam().want) << tags(got);
}

// An expected Noop is a real message that something under the pointer has sent; an empty list
// would not match it. The same point can mean different things in different states: (1245, 27)
// closes the window under the launch overlay but gives Noop under the migration overlay.
INSTANTIATE_TEST_SUITE_P(
    RootView, Presses,
    ::testing::Values(
        PressCase{"top band beside the card drags", [](app::Launcher&) {}, fixed(700, 20), {msg::DragWindow{}}},
        PressCase{"top band beside the pill drags", [](app::Launcher&) {}, fixed(1262, 8), {msg::DragWindow{}}},
        PressCase{"between the card's rows", [](app::Launcher&) {}, fixed(400, 325), {msg::Noop{}}},
        PressCase{"on the card's header drags", [](app::Launcher&) {}, fixed(250, 175), {msg::DragWindow{}}},
        PressCase{"the pill's minimise", [](app::Launcher&) {}, fixed(1187, 46), {msg::MinimizeWindow{}}},
        PressCase{"under a guarded overlay, the top band above its title bar", offline, fixed(700, 4), {msg::Noop{}}},
        PressCase{"under a guarded overlay, over a field", offline, fixed(200, 362), {msg::Noop{}}},
        PressCase{"the connection overlay's retry", offline, on_text("Повторить сейчас"), {msg::ReconnectNow{}}},
        PressCase{"the connection overlay's title bar", offline, fixed(600, 27), {msg::DragWindow{}}},
        PressCase{"the notice's continue", [](app::Launcher& s) { s.updated_overlay_visible = true; },
                  on_text("Продолжить"), {msg::CloseUpdatedNotice{}}},
        PressCase{"the welcome's continue", [](app::Launcher& s) { s.welcome_overlay_visible = true; },
                  on_text("Продолжить"), {msg::CloseWelcomeOverlay{}}},
        PressCase{"the launch overlay's cancel", launching, on_text("Отменить"), {msg::CancelLaunch{}}},
        PressCase{"the launch overlay's drag strip", launching, fixed(600, 27), {msg::DragWindow{}}},
        PressCase{"the launch overlay's close", launching, fixed(1245, 27), {msg::CloseWindow{}}},
        PressCase{"the launch overlay elsewhere", launching, fixed(200, 600), {msg::Noop{}}},
        // Once cancelled, the launch has nothing left to cancel: the disabled button passes the press to the overlay.
        PressCase{"the cancel of a cancelled launch still ending",
                  [](app::Launcher& s) { s.launch_attempt_open = s.launch_attempt_cancelled = true; },
                  on_text("Отменить"), {msg::Noop{}}},
        PressCase{"the migration overlay's top band", [](app::Launcher& s) { s.migrating = true; }, fixed(1245, 27),
                  {msg::Noop{}}},
        PressCase{"the busy preloader takes nothing", [](app::Launcher& s) { s.server_detail_loading = true; },
                  fixed(1100, 670), {msg::DragWindow{}}},
        // The disabled button takes no press: the card's own area turns it into the message the core ignores.
        PressCase{"the busy sign-in button", [](app::Launcher& s) { s.login_in_progress = true; }, fixed(264, 541),
                  {msg::Noop{}}},
        PressCase{"a toast's body reaches beneath", [](app::Launcher& s) { s.add_toast("Готово", app::ToastKind::Info); },
                  fixed(1000, 64), {msg::DragWindow{}}}));

TEST(ToastClose, AboveAModalOverlayDismissesThatToast) {
    Screen s;
    s.state().offline = true;
    s.state().add_toast("Первый", app::ToastKind::Info);
    s.state().add_toast("Второй", app::ToastKind::Error);
    // The id is read before the click, because the click runs the message through the update and
    // the second toast is then gone from the state.
    const std::uint64_t second = s.state().toasts[1].id;
    s.rebuild();
    // The close signs are picked by their glyph together with their text size, so the same glyph
    // drawn at another size is not counted. 12 is exact in a float, which makes the equality test
    // reliable.
    auto closes = find_all(s.layout(), [](const ui::LayoutNode& n) {
        const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
        return t && t->content == "✕" && t->size == 12.0f;
    });
    // Has to be fatal, as the next line indexes the second sign. That sign is taken to belong to
    // the second toast, and the id in the expected message confirms it.
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(s.click(closes[1]->bounds.center()), (std::vector<app::Message>{msg::DismissToast{second}}));
    ASSERT_EQ(s.state().toasts.size(), 1u);
    EXPECT_EQ(s.state().toasts[0].text, "Первый");
}

// The tests start from the default state, which already shows the sign-in form, so they need no
// preparation before they look up its inputs.
class SignIn : public ::testing::Test {
protected:
    // Searches the current layout on each call, so a point taken before a rebuild may be stale
    // after one that moves the form. An unknown id fails the test without stopping it.
    ui::Point field(std::string_view id) {
        const ui::LayoutNode* n = find_id(s.layout(), id);
        EXPECT_NE(n, nullptr) << id;
        return n ? n->bounds.center() : ui::Point{};
    }
    // GoogleTest constructs the fixture anew for each test, so neither focus nor typed text
    // carries over.
    Screen s;
};

TEST_F(SignIn, TypingSendsTheWholeNewText) {
    (void)s.click(field("auth-username"));
    EXPECT_EQ(s.focused(), "auth-username");
    EXPECT_EQ(s.type("Ж"), (std::vector<app::Message>{msg::LoginUsernameChanged{"Ж"}}));
}

TEST_F(SignIn, EnterInEitherInputSubmits) {
    // Both inputs are empty, so the first Enter starts no sign-in and the second round meets a
    // form that is still not busy.
    for (const char* id : {"auth-username", "auth-password"}) {
        (void)s.click(field(id));
        EXPECT_EQ(s.key(ui::NamedKey::Enter), (std::vector<app::Message>{msg::SubmitLogin{}})) << id;
    }
}

TEST_F(SignIn, EnterStillSubmitsWhileBusyAndTheInputsStayEditable) {
    s.state().login_in_progress = true;
    s.rebuild();
    (void)s.click(field("auth-password"));
    EXPECT_EQ(s.focused(), "auth-password");
    EXPECT_EQ(s.type("x"), (std::vector<app::Message>{msg::LoginPasswordChanged{"x"}}));
    // This checks only what the view sends. The view does not hold back the submit while a sign-in
    // is running, so ignoring it is not the view's part.
    EXPECT_EQ(s.key(ui::NamedKey::Enter), (std::vector<app::Message>{msg::SubmitLogin{}}));
}

TEST_F(SignIn, PressesOnAFieldsIconOrFrameAskForItsFocus) {
    // The icons sit 14 pixels into the 50-pixel frames (100..428); the frames' right ends are empty.
    const ui::Point user = field("auth-username"), pass = field("auth-password");
    // 124 is 24 pixels into the frame and 10 past the icon's left edge at 114, so it lands on the
    // icon. The 104 used below is 4 pixels in, on the bare frame before the icon.
    EXPECT_EQ(s.click({124, user.y}), (std::vector<app::Message>{msg::FocusLoginUsername{}}));
    EXPECT_EQ(s.click({124, pass.y}), (std::vector<app::Message>{msg::FocusLoginPassword{}}));
    EXPECT_EQ(s.click({104, user.y}), (std::vector<app::Message>{msg::FocusLoginUsername{}}));
}

TEST_F(SignIn, TheEyeButtonSendsOnlyItsToggle) {
    const ui::Point pass = field("auth-password");
    // 401 lies 27 pixels inside the frame's right end at 428. The list holds one message, so the
    // press on the button does not also reach the frame and ask for focus.
    EXPECT_EQ(s.click({401, pass.y}), (std::vector<app::Message>{msg::TogglePasswordVisibility{}}));
}

TEST_F(SignIn, TabGoesThroughTheKeyboardSubscription) {
    (void)s.click(field("auth-username"));
    // The flag in the message tells whether Shift was held: false for plain Tab, true for the next
    // press.
    EXPECT_EQ(s.key(ui::NamedKey::Tab), (std::vector<app::Message>{msg::TabKeyPressed{false}}));
    EXPECT_EQ(s.key(ui::NamedKey::Tab, {.shift = true}), (std::vector<app::Message>{msg::TabKeyPressed{true}}));
}

TEST_F(SignIn, FocusSurvivesTheBusyPreloaderComingAndGoing) {
    (void)s.click(field("auth-username"));
    ASSERT_EQ(s.focused(), "auth-username");
    s.state().login_in_progress = true;
    s.rebuild();
    EXPECT_EQ(s.focused(), "auth-username");
    s.state().login_in_progress = false;
    // The busy state ends and the overlay arrives in the same rebuild, so the focus has to last
    // through a view that changes in two places at once. The final rebuild then takes the overlay
    // away.
    s.state().offline = true;  // and a guarded overlay
    s.rebuild();
    s.state().offline = false;
    s.rebuild();
    EXPECT_EQ(s.focused(), "auth-username");
}

TEST_F(SignIn, TabAndShiftTabMoveTheFocusBetweenTheTwoInputs) {
    (void)s.click(field("auth-username"));
    struct Step {
        ui::Modifiers modifiers;
        const char* focused;
    };
    // Starting from the name, Tab goes to the password and then wraps round to the name; Shift+Tab
    // wraps to the password and then steps back to the name. Each step depends on where the one
    // before left the focus.
    for (const Step& step : {Step{{}, "auth-password"}, Step{{}, "auth-username"}, Step{{.shift = true}, "auth-password"},
                             Step{{.shift = true}, "auth-username"}}) {
        (void)s.key(ui::NamedKey::Tab, step.modifiers);
        EXPECT_EQ(s.focused(), step.focused) << "shift " << step.modifiers.shift;
    }
}

TEST_F(SignIn, CyrillicTextIsKeptWholeInBothFields) {
    (void)s.click(field("auth-username"));
    (void)s.type("Жора Ёлкин_№1");
    (void)s.key(ui::NamedKey::Tab);
    (void)s.type("пароль-ёж");
    // Reads the state rather than the messages, which shows that the text passed through the
    // update too. The second value also depends on Tab having moved the focus, or both texts would
    // end up in the name.
    EXPECT_EQ(s.state().login_username, "Жора Ёлкин_№1");
    EXPECT_EQ(s.state().login_password, "пароль-ёж");
    // A backspace takes the last letter whole: two bytes, never one.
    (void)s.key(ui::NamedKey::Backspace);
    // In UTF-8 the password shrinks from 17 bytes to 15. Removing a single byte would leave half a
    // letter behind and fail this comparison.
    EXPECT_EQ(s.state().login_password, "пароль-ё");
    // The field shows what the state holds once the view is built again.
    (void)s.key(ui::NamedKey::Tab, {.shift = true});
    const auto* input = std::get_if<ui::TextInputNode>(&find_id(s.layout(), "auth-username")->element->kind);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->value, "Жора Ёлкин_№1");
}

// A modal overlay over the sign-in form: the field focused before it came keeps its focus, but typing, Enter
// and Tab no longer reach the form beneath, until the overlay goes.
struct CoverCase {
    std::string_view name;
    // `uncover` has to make the overlay disappear but need not restore the old state: the update
    // modal keeps its `update_info` and is only marked as dismissed.
    std::function<void(app::Launcher&)> cover, uncover;
};
void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class CoveredSignIn : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoveredSignIn, TypingAndEnterNoLongerReachTheForm) {
    Screen s;
    (void)s.click(find_id(s.layout(), "auth-username")->bounds.center());
    // Fatal, because the silence expected below means something only if the field took typing
    // before the overlay came.
    ASSERT_EQ(s.type("a"), (std::vector<app::Message>{msg::LoginUsernameChanged{"a"}}));
    GetParam().cover(s.state());
    s.rebuild();
    // The expected list is empty, without even a Noop: unlike a press on the overlay, a key meant
    // for the covered input produces no message.
    EXPECT_EQ(s.type("b"), std::vector<app::Message>{});
    EXPECT_EQ(s.key(ui::NamedKey::Enter), std::vector<app::Message>{});
    EXPECT_EQ(s.key(ui::NamedKey::Backspace), std::vector<app::Message>{});
    EXPECT_EQ(s.state().login_username, "a");
    EXPECT_FALSE(s.state().login_in_progress);
    // Tab still reaches the keyboard subscription, but the focus finds no covered input to move to.
    EXPECT_EQ(s.key(ui::NamedKey::Tab), (std::vector<app::Message>{msg::TabKeyPressed{false}}));
    EXPECT_EQ(s.focused(), "auth-username");
    GetParam().uncover(s.state());
    s.rebuild();
    // "ac" proves three things at once: the input kept its focus, the "b" was dropped rather than
    // held back for later, and the Backspace under the overlay did not remove the "a".
    EXPECT_EQ(s.type("c"), (std::vector<app::Message>{msg::LoginUsernameChanged{"ac"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, CoveredSignIn,
    ::testing::Values(CoverCase{"connection error", [](app::Launcher& s) { s.offline = true; },
                                [](app::Launcher& s) { s.offline = false; }},
                      CoverCase{"update modal",
                                [](app::Launcher& s) {
                                    s.update_info = app::UpdateInfo{"https://cdn.quillmarsh.test/launcher", "0123", 7};
                                },
                                [](app::Launcher& s) { s.update_dismissed = true; }}));

TEST(CoveredSettings, TheConsoleTakesItsOwnKeysAndTheGameFolderNone) {
    Screen s;
    // With a profile set the view shows the signed-in screens, and the selected tab then brings up
    // the settings with the game folder's input.
    s.state().profile = api::Profile{.id = "p-1", .name = "Steve"};
    s.state().current_tab = app::Tab::Settings;
    s.state().game_directory_input = "/games";
    s.rebuild();
    const auto inputs = find_all(s.layout(), [](const ui::LayoutNode& n) {
        return n.element && std::holds_alternative<ui::TextInputNode>(n.element->kind);
    });
    // Exactly one text input may be on the screen, or `inputs[0]` would not surely be the game
    // folder.
    ASSERT_EQ(inputs.size(), 1u);
    (void)s.click(inputs[0]->bounds.center());
    ASSERT_EQ(s.type("x"), (std::vector<app::Message>{msg::GameDirectoryChanged{"/gamesx"}}));
    // The console is opened by a message through the update, not by setting its flag. The game
    // folder was the last thing clicked, yet the "y" typed next must not reach it.
    s.deliver(msg::OpenDebugConsole{});
    EXPECT_EQ(s.type("y"), std::vector<app::Message>{});
    EXPECT_EQ(s.state().game_directory_input, "/gamesx");
    // The console's log, pressed, takes the keys: select all, then Escape closes the console.
    (void)s.click(find_id(s.layout(), "debug-log-scroll")->bounds.center());
    const auto all = s.send(ui::KeyPressed{ui::KeyEvent{.character = 'a', .modifiers = {.ctrl = true}}});
    ASSERT_EQ(all.size(), 1u);
    // Only the kind of message is checked here, not which log action it carries.
    EXPECT_TRUE(std::holds_alternative<msg::DebugLogAction>(all[0]));
    EXPECT_EQ(s.key(ui::NamedKey::Escape), (std::vector<app::Message>{msg::CloseDebugConsole{}}));
    EXPECT_FALSE(s.state().debug_console_open);
}

// The toasts on the screen, as their texts are drawn.
std::vector<std::string> drawn_toasts(Screen& s) {
    // Walks the toasts in the state and keeps those whose exact text is also drawn somewhere in
    // the layout. A toast that exists but is not shown shortens the result, so comparing with the
    // expected list checks the state and the screen together, in the state's order.
    std::vector<std::string> texts;
    for (const app::Toast& t : s.state().toasts)
        if (!find_all(s.layout(), [&](const ui::LayoutNode& n) {
                 const auto* text = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
                 return text && text->content == t.text;
             }).empty())
            texts.push_back(t.text);
    return texts;
}

struct EmptySubmitCase {
    std::string_view name;
    std::string_view username, password;
};
void PrintTo(const EmptySubmitCase& c, std::ostream* os) { *os << c.name; }

class EmptySubmit : public ::testing::TestWithParam<EmptySubmitCase> {};

TEST_P(EmptySubmit, WarnsAndStartsNoSignIn) {
    Screen s;
    (void)s.click(find_id(s.layout(), "auth-username")->bounds.center());
    (void)s.type(GetParam().username);
    (void)s.click(find_id(s.layout(), "auth-password")->bounds.center());
    (void)s.type(GetParam().password);
    // The view sends the submit even with empty inputs. The refusal comes from the update, which
    // adds the warning and leaves `login_in_progress` false.
    EXPECT_EQ(s.key(ui::NamedKey::Enter), (std::vector<app::Message>{msg::SubmitLogin{}}));
    EXPECT_FALSE(s.state().login_in_progress);
    ASSERT_EQ(s.state().toasts.size(), 1u);
    EXPECT_EQ(s.state().toasts[0].kind, app::ToastKind::Warning);
    EXPECT_EQ(drawn_toasts(s), (std::vector<std::string>{"Введите логин и пароль"}));
}

// A name of three spaces counts as empty although a password is given, so the check cannot rest on
// the length of the name alone.
INSTANTIATE_TEST_SUITE_P(SignIn, EmptySubmit,
                         ::testing::Values(EmptySubmitCase{"both empty", "", ""},
                                           EmptySubmitCase{"blank name", "   ", "secret"},
                                           EmptySubmitCase{"no password", "Жора", ""}));

TEST_F(SignIn, ARejectedSignInShowsTheServersTextAndFreesTheButton) {
    (void)s.click(field("auth-username"));
    (void)s.type("Жора");
    (void)s.key(ui::NamedKey::Tab);
    (void)s.type("wrong");
    // The press on the button, as a player would submit; the answer is the sign-in effect's own mapping.
    EXPECT_EQ(s.click(centre_of_text(s, "Войти")), (std::vector<app::Message>{msg::SubmitLogin{}}));
    // Fatal, because the answer delivered below only makes sense while a sign-in is running.
    ASSERT_TRUE(s.state().login_in_progress);
    EXPECT_FALSE(find_all(s.layout(), [](const ui::LayoutNode& n) {
                     const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
                     return t && t->content == "Подключение…";
                 }).empty());
    // The rejection is built here and passed through the effect's own mapping, so no server is
    // involved. Its text begins with a small letter, while the toast expected below begins with a
    // capital one.
    s.deliver(app::fx::SignIn::answer(err(api::ApiError::from_rejected("неверный логин или пароль"))));
    EXPECT_FALSE(s.state().login_in_progress);
    ASSERT_EQ(s.state().toasts.size(), 1u);
    EXPECT_EQ(s.state().toasts[0].kind, app::ToastKind::Error);
    EXPECT_EQ(drawn_toasts(s), (std::vector<std::string>{"Неверный логин или пароль"}));
    // The button reads "Войти" again and its press sends a submit, so the form is ready for
    // another try after the rejection.
    EXPECT_EQ(s.click(centre_of_text(s, "Войти")), (std::vector<app::Message>{msg::SubmitLogin{}}));
}

// The password field's pixels, the eye button left out.
QImage password_pixels(std::string password, bool visible) {
    Screen s;
    s.state().login_password = std::move(password);
    s.state().password_visible = visible;
    s.rebuild();
    // These are the bounds of the input itself, not of the frame around it. The crop below cuts
    // them down to whole pixels.
    const ui::Rect b = find_id(s.layout(), "auth-password")->bounds;
    return s.render().copy(int(b.x), int(b.y), int(b.width), int(b.height));
}

TEST(SecureField, HiddenPasswordsOfOneLengthLookAlike) {
    // Both passwords have eight characters, but the first takes 8 bytes in UTF-8 and the second
    // 16. A mask drawn per byte would make the second twice as long and give the difference away.
    EXPECT_EQ(password_pixels("hunter22", false), password_pixels("Пароль№1", false));
    // The counter-check: with the text visible the same two passwords must differ, which shows
    // that the crop really contains the text and that the equality above is not one of two blank
    // images.
    EXPECT_NE(password_pixels("hunter22", true), password_pixels("Пароль№1", true));
}

}  // namespace
}  // namespace qm::screens
