// Event routing on built interfaces: capture and fall-through across layers, mouse areas and buttons, the
// pressed state, hidden hover under a click guard, cursor shapes, state across rebuilds, focus and checkboxes.
#include <gtest/gtest.h>

#include "ui/interface.hpp"
#include "ui/widget.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// Each interface here is laid out in this size, so the points in the tests are picked against it:
// (190, 90) is still inside the window, though past a row of small widgets.
constexpr Size WINDOW{200, 100};

// The text is wrapped as a std::string because names() reads messages back as that type; a bare
// const char* payload would come out as "?".
Message msg(const char* name) { return Message(std::string(name)); }

// A message that holds something other than a string is kept as "?" and not dropped, so an
// unexpected message still makes a comparison of the whole list fail.
std::vector<std::string> names(const std::vector<Message>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.get<std::string>() ? *m.get<std::string>() : "?");
    return out;
}

// A button of 100 × 40 at the top-left corner, under whatever layer lies above it.
Element base_button() { return button(text("b")).width(100).height(40).on_press(msg("button")); }

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensure_app(); }

    // Repeated calls within a test rebuild the same Interface, as an application does after an
    // update. What a widget keeps from one build to the next is therefore under test too.
    void build(const Element& root) { ui.rebuild(root, WINDOW); }
    // Only the messages are kept. A test that needs the capture status, or that only moves the
    // pointer, calls ui.on_event itself.
    std::vector<std::string> send(const Event& e) { return names(ui.on_event(e, nullptr).messages); }
    // Joins the messages of the press and of the release in that order, so a caller need not know
    // on which of the two a widget sends its message.
    std::vector<std::string> click(Point p) {
        auto out = send(MousePressed{p});
        for (auto& n : send(MouseReleased{p})) out.push_back(n);
        return out;
    }

    Interface ui;
};

// The upper layer is a function and not a ready element: the parameters are created before SetUp
// runs, and texts and images should be built only after ensure_app().
struct LayerCase {
    const char* name;
    std::function<Element()> upper;
    std::vector<std::string> expected;
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

// EventsTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Layers : public EventsTest, public ::testing::WithParamInterface<LayerCase> {};

// Later children of a stack lie above earlier ones. The click at (50, 20) is the middle of the 100
// × 40 button and is also under the upper layer, so the one message in the result tells which
// layer took the press.
TEST_P(Layers, PressesFallThroughOnlyWhatTakesNoPresses) {
    build(stack({base_button(), GetParam().upper()}).width(Fill).height(Fill));
    EXPECT_EQ(click({50, 20}), GetParam().expected);
}

// The first six layers have no press message of their own and let the button beneath answer. The
// last two have one, and then the lower button must stay silent: the expected list holds their
// message alone.
INSTANTIATE_TEST_SUITE_P(
    Upper, Layers,
    ::testing::Values(
        LayerCase{"space", [] { return Element(space(Fill, Fill)); }, {"button"}},
        LayerCase{"container with text", [] { return Element(container(text("over")).width(Fill).height(Fill)); }, {"button"}},
        LayerCase{"styled container",
                  [] { return Element(container(space()).width(Fill).height(Fill).style(ContainerStyle{.background = Color::black()})); },
                  {"button"}},
        LayerCase{"image", [] { return Element(image(testing::test_picture()).width(Fill).height(Fill)); }, {"button"}},
        LayerCase{"mouse area without a message", [] { return Element(mouse_area(space(Fill, Fill))); }, {"button"}},
        LayerCase{"disabled button", [] { return Element(button(space()).width(Fill).height(Fill)); }, {"button"}},
        LayerCase{"click guard", [] { return Element(mouse_area(space(Fill, Fill)).on_press(msg("guard"))); }, {"guard"}},
        LayerCase{"enabled button", [] { return Element(button(space()).width(Fill).height(Fill).on_press(msg("upper"))); }, {"upper"}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "click
        // guard" becomes "click_guard". The cast matters because std::isalnum is undefined for
        // negative char values.
        std::string n = info.param.name;
        for (auto& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(EventsTest, MouseAreaAroundAButtonGetsOnlyThePressesTheButtonLeaves) {
    // The button covers x 0 to 100 and the space the 60 pixels after it. At x 130 the press meets
    // only the space, which takes none, so it goes on to the surrounding area.
    build(mouse_area(row({base_button(), space(60, 40)})).on_press(msg("area")));
    EXPECT_EQ(send(MousePressed{{50, 20}}), std::vector<std::string>{});  // the button takes it, sends on release
    EXPECT_EQ(send(MouseReleased{{50, 20}}), std::vector<std::string>{"button"});
    EXPECT_EQ(click({130, 20}), std::vector<std::string>{"area"});
    EXPECT_EQ(click({190, 90}), std::vector<std::string>{});  // outside both
}

TEST_F(EventsTest, ReleaseOutsideCancelsThePress) {
    build(base_button());
    send(MousePressed{{50, 20}});
    // The pointer leaves before the release, as a real one would, so the button sees both the move
    // and a release outside its bounds.
    send(MouseMoved{{150, 80}});
    EXPECT_EQ(send(MouseReleased{{150, 80}}), std::vector<std::string>{});
    // The press is over: a release on the button without a new press sends nothing either.
    EXPECT_EQ(send(MouseReleased{{50, 20}}), std::vector<std::string>{});
    // A cancelled press must leave nothing behind that blocks the next full click.
    EXPECT_EQ(click({50, 20}), std::vector<std::string>{"button"});
}

TEST_F(EventsTest, OnlyTheLeftButtonPresses) {
    build(base_button());
    send(MousePressed{{50, 20}, MouseButton::Right});
    EXPECT_EQ(send(MouseReleased{{50, 20}, MouseButton::Right}), std::vector<std::string>{});
}

TEST_F(EventsTest, ButtonDrawsEachStateAndNoHoverUnderAClickGuard) {
    // The style function is called while drawing, so recording its argument shows the state the
    // button is really drawn in. The list is shared because the function is stored in the element
    // and used after this lambda has returned.
    auto seen = std::make_shared<std::vector<ButtonStatus>>();
    auto styled = [seen](bool guarded) {
        Element b = button(text("b")).width(100).height(40).on_press(msg("b")).style(
            [seen](const Theme& t, ButtonStatus s) {
                seen->push_back(s);
                return default_button_style(t, s);
            });
        if (!guarded) return b;
        return Element(stack({b, mouse_area(space(Fill, Fill)).on_press(msg("guard"))}).width(Fill).height(Fill));
    };
    // Handles the event first, then forgets what earlier draws recorded and draws again, so the
    // answer belongs to this event alone.
    auto status_after = [&](const Event& e) {
        ui.on_event(e, nullptr);
        seen->clear();
        ui.render();
        // Disabled stands for "the style was never asked". No check below expects it, so a button
        // that was not drawn fails the test.
        return seen->empty() ? ButtonStatus::Disabled : seen->back();
    };
    build(styled(false));
    EXPECT_EQ(status_after(MouseMoved{{150, 80}}), ButtonStatus::Active);
    EXPECT_EQ(status_after(MouseMoved{{50, 20}}), ButtonStatus::Hovered);
    EXPECT_EQ(status_after(MousePressed{{50, 20}}), ButtonStatus::Pressed);
    EXPECT_EQ(status_after(MouseMoved{{150, 80}}), ButtonStatus::Active);  // pressed, but the pointer left
    EXPECT_EQ(status_after(MouseReleased{{150, 80}}), ButtonStatus::Active);

    build(styled(true));
    // The same point gave Hovered without the guard. The guard above would take a press here, so
    // the button must not look as if it could be clicked.
    EXPECT_EQ(status_after(MouseMoved{{50, 20}}), ButtonStatus::Active);
    EXPECT_EQ(ui.cursor_shape(), CursorShape::Arrow);
}

struct CursorCase {
    const char* name;
    std::function<Element()> element;
    CursorShape expected;
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class Cursors : public EventsTest, public ::testing::WithParamInterface<CursorCase> {};

// The container fills the window and leaves the element at its top-left corner, so (50, 20) must
// fall inside each element tried.
TEST_P(Cursors, ShapeOverTheElement) {
    build(container(GetParam().element()).width(Fill).height(Fill));
    ui.on_event(MouseMoved{{50, 20}}, nullptr);
    EXPECT_EQ(ui.cursor_shape(), GetParam().expected);
    // With the pointer gone from the window the shape must go back to the arrow, whatever it was
    // last over.
    ui.on_event(CursorLeft{}, nullptr);
    EXPECT_EQ(ui.cursor_shape(), CursorShape::Arrow);
}

// The checkbox is 40 in size so that it reaches down to y 20; x 50 is already past its box, so the
// part beside the box counts as well. The last two cases hold the same two layers in opposite
// order, and the upper one decides the shape.
INSTANTIATE_TEST_SUITE_P(
    Elements, Cursors,
    ::testing::Values(
        CursorCase{"enabled button", [] { return base_button(); }, CursorShape::PointingHand},
        CursorCase{"disabled button", [] { return Element(button(text("b")).width(100).height(40)); }, CursorShape::Arrow},
        CursorCase{"text input",
                   [] { return Element(text_input("", "").width(100).on_input([](std::string s) { return Message(s); })); },
                   CursorShape::IBeam},
        CursorCase{"disabled text input", [] { return Element(text_input("", "").width(100)); }, CursorShape::Arrow},
        CursorCase{"checkbox",
                   [] { return Element(checkbox("Запомнить меня", false).size(40).on_toggle([](bool b) { return Message(b); })); },
                   CursorShape::PointingHand},
        CursorCase{"mouse area", [] { return Element(mouse_area(space(100, 40)).on_press(msg("m"))); }, CursorShape::Arrow},
        CursorCase{"button under a click guard",
                   [] { return Element(stack({base_button(), mouse_area(space(Fill, Fill)).on_press(msg("g"))})); },
                   CursorShape::Arrow},
        CursorCase{"button over a click guard",
                   [] { return Element(stack({mouse_area(space(Fill, Fill)).on_press(msg("g")), base_button()})); },
                   CursorShape::PointingHand}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (auto& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(EventsTest, StateIsKeptByPositionAndKindAndResetWhenTheKindChanges) {
    // The button starts below the title line, so y 40 hits it as long as that line is less than 40
    // pixels high.
    build(column({text("title"), base_button()}));
    send(MousePressed{{50, 40}});
    build(column({text("another title"), base_button()}));  // same kinds at the same places: still pressed
    EXPECT_EQ(send(MouseReleased{{50, 40}}), std::vector<std::string>{"button"});

    send(MousePressed{{50, 40}});
    // For one build a mouse area stands in the button's place. That change of kind drops the
    // pressed state, although the button returns before the release.
    build(column({text("title"), mouse_area(space(100, 40))}));
    build(column({text("title"), base_button()}));  // a new button: its press never happened
    EXPECT_EQ(send(MouseReleased{{50, 40}}), std::vector<std::string>{});
}

// The message joins the id with the whole new value, so it tells both who got the key and what
// came of it. The callback keeps the bare pointer `id`, which must outlive the element; string
// literals do.
Element input(const char* id, std::string value = "") {
    return text_input("", value).id(id).width(90).on_input([id](std::string v) { return Message(std::string(id) + ":" + v); });
}

TEST_F(EventsTest, FocusByIdAndTypingGoesToTheFocusedInputOnly) {
    build(row({input("a"), input("b")}));
    EXPECT_EQ(ui.focused(), std::nullopt);
    // operate() returns whether it found the id. For an unknown one it returns false and leaves
    // the focus where it was.
    EXPECT_TRUE(ui.operate({WidgetOperation::Kind::Focus, "b"}));
    EXPECT_EQ(ui.focused(), "b");
    EXPECT_EQ(send(KeyPressed{{.text = "ж"}}), std::vector<std::string>{"b:ж"});
    EXPECT_FALSE(ui.operate({WidgetOperation::Kind::Focus, "missing"}));
    EXPECT_EQ(ui.focused(), "b");
    // The focus survives a rebuild with a new value, and goes when the input goes.
    build(row({input("a"), input("b", "ж")}));
    EXPECT_EQ(ui.focused(), "b");
    // A container now stands where "b" was, so its kept state, the focus included, has no input to
    // belong to.
    build(row({input("a"), container(space())}));
    EXPECT_EQ(ui.focused(), std::nullopt);
}

TEST_F(EventsTest, FocusNextAndPreviousWrapAroundTheInputsInOrder) {
    // The middle input has no on_input and so is disabled; the focus must step over it in both
    // directions.
    build(column({input("a"), text_input("disabled", ""), input("b")}));
    std::vector<std::string> order;
    // From no focus at all: next gives "a", next "b", next wraps to "a", previous wraps back to
    // "b", and previous gives "a".
    for (auto kind : {WidgetOperation::Kind::FocusNext, WidgetOperation::Kind::FocusNext, WidgetOperation::Kind::FocusNext,
                      WidgetOperation::Kind::FocusPrevious, WidgetOperation::Kind::FocusPrevious}) {
        ui.operate({kind, ""});
        order.push_back(ui.focused().value_or("-"));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a", "b", "a"}));
    ui.operate({WidgetOperation::Kind::Unfocus, ""});
    EXPECT_EQ(ui.focused(), std::nullopt);
}

TEST_F(EventsTest, ClickFocusesAnInputAndAPressElsewhereTakesTheFocusAway) {
    // The heights are the defaults of the widgets: y 10 is meant for the first input, y 40 for the
    // second and y 80 for the button.
    build(column({input("a"), input("b"), base_button()}));
    send(MousePressed{{10, 10}});
    EXPECT_EQ(ui.focused(), "a");
    send(MouseReleased{{10, 10}});
    // The focus is read before a release here, since the press alone moves it.
    send(MousePressed{{10, 40}});
    EXPECT_EQ(ui.focused(), "b");
    click({50, 80});
    EXPECT_EQ(ui.focused(), std::nullopt);
}

TEST_F(EventsTest, KeysThatNoWidgetTakesAreLeftForTheApplication) {
    build(column({input("a")}));
    EXPECT_EQ(ui.on_event(KeyPressed{{.text = "x"}}, nullptr).status, EventStatus::Ignored);  // nothing focused
    ui.operate({WidgetOperation::Kind::Focus, "a"});
    EXPECT_EQ(ui.on_event(KeyPressed{{.text = "x"}}, nullptr).status, EventStatus::Captured);
    // A focused input leaves Tab alone, so the application can use it to move the focus.
    EXPECT_EQ(ui.on_event(KeyPressed{{.key = NamedKey::Tab}}, nullptr).status, EventStatus::Ignored);
    EXPECT_EQ(ui.on_event(KeyPressed{{.key = NamedKey::Escape}}, nullptr).status, EventStatus::Captured);
    EXPECT_EQ(ui.focused(), std::nullopt);  // Escape leaves the input
}

TEST_F(EventsTest, CheckboxSendsItsNewStateAndADisabledOneNothing) {
    auto box = [](bool checked, bool enabled) {
        auto c = checkbox("Запомнить меня", checked).size(18).spacing(9).text_size(13);
        // Without on_toggle the checkbox is disabled; the setter changes `c` in place, so its
        // result need not be kept.
        if (enabled) c.on_toggle([](bool on) { return Message(std::string(on ? "on" : "off")); });
        return Element(std::move(c));
    };
    build(box(false, true));
    // The checkbox sends the opposite of the value it was built with and does not flip by itself.
    // Both clicks on this build therefore send "on"; only the rebuild with `true` makes the next
    // one "off".
    EXPECT_EQ(click({5, 9}), std::vector<std::string>{"on"});
    // The box takes 18 pixels and the spacing 9, so the label starts at x 27 and x 60 lies on it.
    EXPECT_EQ(click({60, 9}), std::vector<std::string>{"on"});  // the label counts
    build(box(true, true));
    EXPECT_EQ(click({5, 9}), std::vector<std::string>{"off"});
    build(box(true, false));
    EXPECT_EQ(click({5, 9}), std::vector<std::string>{});
}

// A widget of our own that counts the presses on it in its kept state and sends the count.
class Counter : public Widget {
public:
    Sizing sizing() const override { return {Length(100), Length(40)}; }
    LayoutNode layout(const Limits& limits, LayoutContext&) const override {
        LayoutNode n;
        // The limits have the last word on the size, so the bounds may be smaller than the 100 ×
        // 40 asked for; the hit tests below use the bounds and not these constants.
        const Size s = limits.resolve(sizing(), {100, 40});
        n.bounds = {0, 0, s.width, s.height};
        return n;
    }
    void draw(DrawContext&, const LayoutNode&) const override {}
    // The state must hold an int, because on_event casts it to int& and std::any_cast throws on
    // another type.
    std::any initial_state() const override { return 0; }
    // The method is const and each build makes a new Counter, so the count can live only in
    // `state`, which the interface hands back from one build to the next.
    EventStatus on_event(std::any& state, const Event& e, const LayoutNode& node, std::optional<Point> cursor,
                         Shell& shell) const override {
        // The cursor may be empty, so it is tested before it is read. A release is ignored here,
        // which is why one click counts once.
        if (!std::holds_alternative<MousePressed>(e) || !cursor || !node.bounds.contains(*cursor)) return EventStatus::Ignored;
        const int n = ++std::any_cast<int&>(state);
        shell.publish(Message(std::to_string(n)));
        return EventStatus::Captured;
    }
    // Covers the same area in which on_event captures a press, so that what lies beneath is
    // treated as covered exactly where it is.
    bool takes_press(const LayoutNode& node, Point p) const override { return node.bounds.contains(p); }
    CursorShape interaction(const std::any&, const LayoutNode&, std::optional<Point>) const override {
        return CursorShape::PointingHand;
    }
};

TEST_F(EventsTest, WidgetsOfOurOwnKeepTheirStateAndTakePresses) {
    auto view = [] { return Element(stack({base_button(), widget(std::make_shared<Counter>())})); };
    build(view());
    EXPECT_EQ(click({50, 20}), std::vector<std::string>{"1"});  // over the button: the widget above takes it
    // view() makes another Counter, so a count kept in the object would start again at 1; the 2
    // below can come only from the kept state.
    build(view());
    EXPECT_EQ(click({50, 20}), std::vector<std::string>{"2"});  // a new instance of the same type keeps the state
    EXPECT_EQ(ui.cursor_shape(), CursorShape::PointingHand);
    // The mouse area takes the counter's place in the stack for one build, which is enough to
    // discard the count of 2.
    build(stack({base_button(), mouse_area(space(100, 40))}));
    build(view());
    EXPECT_EQ(click({50, 20}), std::vector<std::string>{"1"});  // another kind came in between: a fresh state
}

}  // namespace
}  // namespace qm
