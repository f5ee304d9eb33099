// One focus for the whole layer: text inputs and read-only text views share it. A press focuses the widget
// under it and unfocuses the rest (even in the layers beneath, which never saw the press); the focus
// operations reach both kinds; the focused widget sees the keys before its neighbours.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "ui/interface.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/modal_guard.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// What the test does, in order.
struct Press {
    std::string id;  // the widget pressed in its middle; "" presses an empty spot of the window
};
using Step = std::variant<Press, WidgetOperation>;

WidgetOperation op(WidgetOperation::Kind kind, std::string id = {}) { return {kind, std::move(id)}; }

struct FocusCase {
    std::string name;
    std::vector<Step> steps;
    std::optional<std::string> focused;
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

// Sent by the views when a key reaches them: which one got it.
struct ViewKey {
    std::string id;
};

// In tree order: the input "name", the view "log" beside it, the input "path" under them, and an overlay layer
// with the view "popup", which lies over nothing else, so only its own presses stop there.
Element tree() {
    auto input = [](std::string id) {
        return text_input("", "abc").id(id).width(120).on_input([](std::string v) { return Message(v); });
    };
    auto view = [](std::string id) {
        return text_view(TextContent("one\ntwo")).id(id).width(150).on_action([id](TextAction) { return Message(ViewKey{id}); });
    };
    return stack({container(column({row({input("name"), view("log")}), input("path")})).width(Fill).height(Fill),
                  column({space(10, 250), row({space(250, 10), view("popup")})})});
}

const LayoutNode* find(const LayoutNode& n, const std::string& id) {
    if (n.element && n.element->id == id) return &n;
    for (const auto& c : n.children)
        if (const auto* f = find(c, id)) return f;
    return nullptr;
}

class SharedFocus : public ::testing::TestWithParam<FocusCase> {
protected:
    void SetUp() override {
        testing::ensure_app();
        ui.rebuild(tree(), {400, 400});
    }
    Interface::Outcome press(const std::string& id) {
        Point at{390, 390};
        if (!id.empty()) {
            const LayoutNode* n = find(ui.layout(), id);
            if (!n) ADD_FAILURE() << "no widget " << id;
            else at = {n->bounds.x + n->bounds.width / 2, n->bounds.y + n->bounds.height / 2};
        }
        auto out = ui.on_event(MousePressed{at}, nullptr, tick());
        ui.on_event(MouseReleased{at}, nullptr, tick());
        return out;
    }
    Clock::time_point tick() { return now += std::chrono::seconds(1); }

    Interface ui;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
};

TEST_P(SharedFocus, OneWidgetAtATime) {
    for (const auto& step : GetParam().steps) {
        if (const auto* p = std::get_if<Press>(&step)) press(p->id);
        else ui.operate(std::get<WidgetOperation>(step), tick());
        ui.rebuild(tree(), {400, 400});  // the application rebuilds after every event
    }
    EXPECT_EQ(ui.focused(), GetParam().focused);
    // Exactly the focused widget takes a typed key: the view as a message of its own, the input as its new value.
    const auto out = ui.on_event(KeyPressed{{.key = NamedKey::None, .character = 'q', .text = "q"}}, nullptr, tick());
    std::vector<std::string> got;
    for (const auto& m : out.messages) {
        if (const auto* v = m.get<ViewKey>()) got.push_back(v->id);
        if (m.get<std::string>()) got.push_back("an input");
    }
    std::vector<std::string> want;
    if (const auto& f = GetParam().focused) want.push_back(*f == "name" || *f == "path" ? "an input" : *f);
    EXPECT_EQ(got, want);
}

using K = WidgetOperation::Kind;
INSTANTIATE_TEST_SUITE_P(
    Layer, SharedFocus,
    ::testing::Values(
        FocusCase{"nothing_at_first", {}, std::nullopt},
        FocusCase{"a_press_focuses_the_view", {Press{"log"}}, "log"},
        FocusCase{"a_press_elsewhere_unfocuses_the_view", {Press{"log"}, Press{""}}, std::nullopt},
        FocusCase{"a_press_on_an_input_takes_the_focus_from_the_view", {Press{"log"}, Press{"path"}}, "path"},
        FocusCase{"a_press_on_the_view_takes_the_focus_from_an_input", {Press{"name"}, Press{"log"}}, "log"},
        // The layer beneath never sees a press that the overlay's view captured.
        FocusCase{"a_view_in_a_layer_above_takes_it_from_an_input_beneath", {Press{"path"}, Press{"popup"}}, "popup"},
        FocusCase{"the_operation_focuses_a_view_by_id", {Press{"name"}, op(K::Focus, "popup")}, "popup"},
        FocusCase{"an_unknown_id_keeps_the_focus", {Press{"log"}, op(K::Focus, "nowhere")}, "log"},
        FocusCase{"unfocus_reaches_a_view", {Press{"log"}, op(K::Unfocus)}, std::nullopt},
        FocusCase{"next_goes_from_an_input_to_the_view_in_tree_order", {Press{"name"}, op(K::FocusNext)}, "log"},
        FocusCase{"next_goes_from_the_view_to_the_input_after_it", {Press{"log"}, op(K::FocusNext)}, "path"},
        FocusCase{"previous_from_nothing_is_the_last_one", {op(K::FocusPrevious)}, "popup"}),
    [](const auto& info) { return info.param.name; });

// A widget of 100 × 30 that takes every key, placed before the view so that it would see keys first.
class KeyEater : public Widget {
public:
    explicit KeyEater(int& keys) : keys_(keys) {}
    Sizing sizing() const override { return {Length(100), Length(30)}; }
    LayoutNode layout(const Limits&, LayoutContext&) const override {
        LayoutNode n;
        n.bounds = {0, 0, 100, 30};
        return n;
    }
    void draw(DrawContext&, const LayoutNode&) const override {}
    EventStatus on_event(std::any&, const Event& event, const LayoutNode&, std::optional<Point>, Shell&) const override {
        if (!std::holds_alternative<KeyPressed>(event)) return EventStatus::Ignored;
        ++keys_;
        return EventStatus::Captured;
    }

private:
    int& keys_;
};

TEST(SharedFocusKeys, TheFocusedViewSeesKeysBeforeItsNeighboursAndEscapeGivesThemBack) {
    testing::ensure_app();
    int eaten = 0;
    std::vector<std::string> views;
    auto build = [&] {
        return row({widget(std::make_shared<KeyEater>(eaten)),
                    text_view(TextContent{}).id("log").width(150).on_action([](TextAction) { return Message(ViewKey{"log"}); })});
    };
    Interface ui;
    ui.rebuild(build(), {400, 100});
    auto key = [&](KeyEvent k) {
        for (const auto& m : ui.on_event(KeyPressed{std::move(k)}, nullptr).messages)
            if (const auto* v = m.get<ViewKey>()) views.push_back(v->id);
    };
    ui.operate(op(K::Focus, "log"));
    key({.key = NamedKey::None, .character = 'a', .modifiers = {.ctrl = true}});
    key({.key = NamedKey::Left});
    EXPECT_EQ(eaten, 0) << "a key reached the widget before the focused view";
    EXPECT_EQ(views.size(), 2u);
    key({.key = NamedKey::Escape});  // the default binding unfocuses
    EXPECT_EQ(ui.focused(), std::nullopt);
    key({.key = NamedKey::Left});
    EXPECT_EQ(eaten, 1) << "keys go back to the rest of the tree once the view is unfocused";
}

// A form of two inputs, and over it (unless `Guard::None`) a click guard, modal or not, and an overlay with its
// own input "note". Every input says which one a key reached, Enter included.
struct Typed {
    std::string id;
    std::string what;  // the new value, or "submit"
};
enum class Guard { None, Plain, Modal };

Element guarded_form(Guard guard) {
    auto input = [](std::string id) {
        return text_input("", "")
            .id(id)
            .width(120)
            .on_input([id](std::string v) { return Message(Typed{id, v}); })
            .on_submit(Message(Typed{id, "submit"}));
    };
    std::vector<Element> layers{column({input("name"), input("path")}).width(Fill).height(Fill)};
    if (guard != Guard::None) {
        const Message press(std::string("guard"));
        layers.push_back(guard == Guard::Modal ? modal_guard(press) : Element(mouse_area(space(Fill, Fill)).on_press(press)));
        layers.push_back(column({space(10, 250), row({space(250, 10), input("note")})}));
    }
    return stack(std::move(layers));
}

class ModalGuard : public ::testing::Test {
protected:
    void SetUp() override { testing::ensure_app(); }
    // The input focused while nothing covers it, then the guard laid over it.
    void focus_then_cover(const std::string& id, Guard guard) {
        ui.rebuild(guarded_form(Guard::None), {400, 400});
        ui.operate(op(K::Focus, id), tick());
        ui.rebuild(guarded_form(guard), {400, 400});
    }
    // Whom a typed "q" and an Enter reached.
    std::vector<std::string> keys() {
        std::vector<std::string> got;
        for (const Event& e : {Event(KeyPressed{{.key = NamedKey::None, .character = 'q', .text = "q"}}),
                               Event(KeyReleased{{.key = NamedKey::None, .character = 'q', .text = "q"}}),
                               Event(KeyPressed{{.key = NamedKey::Enter}}), Event(KeyReleased{{.key = NamedKey::Enter}})})
            for (const auto& m : ui.on_event(e, nullptr, tick()).messages)
                if (const auto* t = m.get<Typed>()) got.push_back(t->id + ":" + t->what);
        return got;
    }
    Clock::time_point tick() { return now += std::chrono::seconds(1); }
    Interface ui;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
};

TEST_F(ModalGuard, APlainGuardTakesThePressesButPassesTheKeys) {
    focus_then_cover("name", Guard::Plain);
    EXPECT_EQ(keys(), (std::vector<std::string>{"name:q", "name:submit"}));
}

TEST_F(ModalGuard, AModalGuardKeepsTheKeysFromTheInputItCoversButNotItsFocus) {
    focus_then_cover("name", Guard::Modal);
    EXPECT_EQ(keys(), std::vector<std::string>{}) << "typing and Enter reached the covered input";
    EXPECT_EQ(ui.focused(), "name") << "the covered input keeps its focus for when the guard goes";
    // Tab goes round only what keys reach: the overlay's input, not "path" after "name".
    ui.operate(op(K::FocusNext), tick());
    EXPECT_EQ(ui.focused(), "note");
    EXPECT_EQ(keys(), (std::vector<std::string>{"note:q", "note:submit"})) << "the overlay's own input";
    ui.operate(op(K::FocusPrevious), tick());
    EXPECT_EQ(ui.focused(), "note") << "the only input that keys reach";
}

TEST_F(ModalGuard, TheCoveredInputTakesKeysAgainOnceTheGuardIsGone) {
    focus_then_cover("path", Guard::Modal);
    EXPECT_EQ(keys(), std::vector<std::string>{});
    ui.rebuild(guarded_form(Guard::None), {400, 400});
    EXPECT_EQ(ui.focused(), "path");
    EXPECT_EQ(keys(), (std::vector<std::string>{"path:q", "path:submit"}));
}

}  // namespace
}  // namespace qm
