// Presses and keys on the real view, through the interface, into the real update.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "screens.hpp"

namespace qm::screens {
namespace {

namespace msg = app::msg;

// Turns messages into text for a failure report only. A tag is the position of the message's
// alternative, so two messages of one kind with different contents print the same tag.
std::string tags(const std::vector<app::Message>& messages) {
    std::string out;
    for (const auto& m : messages) out += fmt::format("{} ", m.index());
    return out.empty() ? "none" : "tags " + out;
}

// The centre of the first text element reading exactly this.
ui::Point centre_of_text(const Screen& s, std::string_view content) {
    // Text has to match in full, and a layout node may have no element, so that is checked before
    // its kind is read.
    auto found = find_all(s.layout(), [&](const ui::LayoutNode& n) {
        const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
        return t && t->content == content;
    });
    EXPECT_FALSE(found.empty()) << content;
    // A missing text is already a recorded failure by now. The origin is returned so that the test
    // goes on instead of reading an empty list.
    return found.empty() ? ui::Point{} : found.front()->bounds.center();
}

// One row of the table: `prepare` changes the state before the view is rebuilt, and `where` is
// asked afterwards, so it may search the finished layout. `want` is the full list of messages, in
// order.
struct PressCase {
    std::string_view name;
    std::function<void(app::Launcher&)> prepare;
    std::function<ui::Point(const Screen&)> where;
    std::vector<app::Message> want;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

ui::Point at(float x, float y) { return {x, y}; }
// Coordinates are captured by value because the function runs long after this call, when the test
// body asks for the point.
std::function<ui::Point(const Screen&)> fixed(float x, float y) {
    return [=](const Screen&) { return at(x, y); };
}
// The lambda keeps the view, not a copy of the characters, so the text passed in must outlive the
// table; the cases below pass string literals.
std::function<ui::Point(const Screen&)> on_text(std::string_view content) {
    return [=](const Screen& s) { return centre_of_text(s, content); };
}

void offline(app::Launcher& s) { s.offline = true; }
// The launch overlay's cases share this state, while their press points differ.
void launching(app::Launcher& s) {
    s.launching = true;
    s.launch_status = "Подготовка";
}

class Presses : public ::testing::TestWithParam<PressCase> {};

// The state is set first, then the view is rebuilt, and only then is the point worked out. The
// whole list is compared, so an extra message fails as much as a missing one, whether it comes
// from the press or the release.
TEST_P(Presses, SendOnlyTheirMessages) {
    Screen s;
    GetParam().prepare(s.state());
    s.rebuild();
    const std::vector<app::Message> got = s.click(GetParam().where(s));
    EXPECT_EQ(got, GetParam().want) << tags(got);
}

// Fixed points are in the 1280 by 720 window. The card covers x 60 to 464 and y 100 to 620, so
// (250, 175) lies on it and (700, 20) beside it. The pill covers x 1167 to 1248 and y 28 to 64, so
// (1187, 46) falls in its left half and (1262, 8) outside it. A layout change that moves these
// boxes needs new points here.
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
        PressCase{"the migration overlay's top band", [](app::Launcher& s) { s.migrating = true; }, fixed(1245, 27),
                  {msg::Noop{}}},
        PressCase{"the busy preloader takes nothing", [](app::Launcher& s) { s.server_detail_loading = true; },
                  fixed(1100, 670), {msg::DragWindow{}}},
        // The disabled button takes no press: the card's own area turns it into the message the core ignores.
        PressCase{"the busy sign-in button", [](app::Launcher& s) { s.login_in_progress = true; }, fixed(264, 541),
                  {msg::Noop{}}},
        PressCase{"a toast's body reaches beneath", [](app::Launcher& s) { s.add_toast("Готово", app::ToastKind::Info); },
                  fixed(1000, 64), {msg::DragWindow{}}}));

// The toasts must stay clickable while the connection overlay is up, and a close button must
// remove its own toast, not simply the first.
TEST(ToastClose, AboveAModalOverlayDismissesThatToast) {
    Screen s;
    s.state().offline = true;
    s.state().add_toast("Первый", app::ToastKind::Info);
    s.state().add_toast("Второй", app::ToastKind::Error);
    // The id is read before the click, because the click removes this toast from the list.
    const std::uint64_t second = s.state().toasts[1].id;
    s.rebuild();
    // Both the glyph and its size of 12 are matched, which leaves out any close glyph drawn at
    // another size.
    auto closes = find_all(s.layout(), [](const ui::LayoutNode& n) {
        const auto* t = n.element ? std::get_if<ui::TextNode>(&n.element->kind) : nullptr;
        return t && t->content == "✕" && t->size == 12.0f;
    });
    // This has to stop the test on a wrong count, since the next line indexes the second entry.
    ASSERT_EQ(closes.size(), 2u);
    // The search follows the order of the tree, so the second glyph belongs to the second toast.
    // Its centre is read before the click rebuilds the layout.
    EXPECT_EQ(s.click(closes[1]->bounds.center()), (std::vector<app::Message>{msg::DismissToast{second}}));
    ASSERT_EQ(s.state().toasts.size(), 1u);
    EXPECT_EQ(s.state().toasts[0].text, "Первый");
}

// Each test gets a fresh screen in the sign-in state, so focus and typed text do not carry over
// from one test to the next.
class SignIn : public ::testing::Test {
protected:
    // Looks the input up again on each call, so the point fits the latest layout. A missing id
    // fails the test but still yields a point.
    ui::Point field(std::string_view id) {
        const ui::LayoutNode* n = find_id(s.layout(), id);
        EXPECT_NE(n, nullptr) << id;
        return n ? n->bounds.center() : ui::Point{};
    }
    Screen s;
};

TEST_F(SignIn, TypingSendsTheWholeNewText) {
    (void)s.click(field("auth-username"));
    EXPECT_EQ(s.focused(), "auth-username");
    // The letter takes two bytes in UTF-8 yet goes in as one key press, so exactly one message
    // with the whole letter is expected.
    EXPECT_EQ(s.type("Ж"), (std::vector<app::Message>{msg::LoginUsernameChanged{"Ж"}}));
}

TEST_F(SignIn, EnterInEitherInputSubmits) {
    // The second pass runs on the same screen, after the first submission has gone through the
    // update.
    for (const char* id : {"auth-username", "auth-password"}) {
        (void)s.click(field(id));
        EXPECT_EQ(s.key(ui::NamedKey::Enter), (std::vector<app::Message>{msg::SubmitLogin{}})) << id;
    }
}

// A sign-in in progress does not block the inputs: Enter still sends its message, and it is left
// to the update to decide what to do with it.
TEST_F(SignIn, EnterStillSubmitsWhileBusyAndTheInputsStayEditable) {
    s.state().login_in_progress = true;
    s.rebuild();
    (void)s.click(field("auth-password"));
    EXPECT_EQ(s.focused(), "auth-password");
    EXPECT_EQ(s.type("x"), (std::vector<app::Message>{msg::LoginPasswordChanged{"x"}}));
    EXPECT_EQ(s.key(ui::NamedKey::Enter), (std::vector<app::Message>{msg::SubmitLogin{}}));
}

TEST_F(SignIn, PressesOnAFieldsIconOrFrameAskForItsFocus) {
    // The icons sit 14 pixels into the 50-pixel frames (100..428); the frames' right ends are empty.
    const ui::Point user = field("auth-username"), pass = field("auth-password");
    // 124 is the frame's left edge at 100, plus 14 to the icon, plus 10 into it. 104 below is only
    // 4 pixels into the frame, left of the icon.
    EXPECT_EQ(s.click({124, user.y}), (std::vector<app::Message>{msg::FocusLoginUsername{}}));
    EXPECT_EQ(s.click({124, pass.y}), (std::vector<app::Message>{msg::FocusLoginPassword{}}));
    EXPECT_EQ(s.click({104, user.y}), (std::vector<app::Message>{msg::FocusLoginUsername{}}));
}

TEST_F(SignIn, TheEyeButtonSendsOnlyItsToggle) {
    const ui::Point pass = field("auth-password");
    // 401 is 27 pixels short of the frame's right end at 428. The exact comparison also proves
    // that the press does not ask for the field's focus as well.
    EXPECT_EQ(s.click({401, pass.y}), (std::vector<app::Message>{msg::TogglePasswordVisibility{}}));
}

TEST_F(SignIn, TabGoesThroughTheKeyboardSubscription) {
    (void)s.click(field("auth-username"));
    // Tab reaches the subscription only if the focused input ignores it, because `Screen::send`
    // asks the key filters for unhandled presses alone. The flag in the message tells whether
    // Shift was held.
    EXPECT_EQ(s.key(ui::NamedKey::Tab), (std::vector<app::Message>{msg::TabKeyPressed{false}}));
    EXPECT_EQ(s.key(ui::NamedKey::Tab, {.shift = true}), (std::vector<app::Message>{msg::TabKeyPressed{true}}));
}

// Focus belongs to the interface and not to the launcher state, so it has to outlast rebuilds in
// which overlays are added to and removed from the tree around the input.
TEST_F(SignIn, FocusSurvivesTheBusyPreloaderComingAndGoing) {
    (void)s.click(field("auth-username"));
    ASSERT_EQ(s.focused(), "auth-username");
    s.state().login_in_progress = true;
    s.rebuild();
    EXPECT_EQ(s.focused(), "auth-username");
    s.state().login_in_progress = false;
    s.state().offline = true;  // and a guarded overlay
    s.rebuild();
    s.state().offline = false;
    s.rebuild();
    EXPECT_EQ(s.focused(), "auth-username");
}

// The password field's pixels, the eye button left out.
QImage password_pixels(std::string password, bool visible) {
    // Each picture comes from its own screen, so nothing but the password and its visibility can
    // differ between two of them.
    Screen s;
    s.state().login_password = std::move(password);
    s.state().password_visible = visible;
    s.rebuild();
    // Layout units serve directly as pixel offsets in the crop, which needs a render at scale 1.
    const ui::Rect b = find_id(s.layout(), "auth-password")->bounds;
    return s.render().copy(int(b.x), int(b.y), int(b.width), int(b.height));
}

TEST(SecureField, HiddenPasswordsOfOneLengthLookAlike) {
    // Both passwords have 8 characters, but the second takes 16 bytes in UTF-8: six letters of 2,
    // a sign of 3 and a digit of 1. Equal pictures therefore show that the mask counts characters,
    // not bytes.
    EXPECT_EQ(password_pixels("hunter22", false), password_pixels("Пароль№1", false));
    // The same pair shown openly must differ, which proves that the crop really covers the text.
    EXPECT_NE(password_pixels("hunter22", true), password_pixels("Пароль№1", true));
}

}  // namespace
}  // namespace qm::screens
