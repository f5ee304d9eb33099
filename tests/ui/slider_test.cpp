// The stop slider's event table, as simulated events through the interface, and its state across rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "ui/interface.hpp"
#include "ui/widgets/slider.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// Five stops; a value is a track position in tenths. A click gives whole stops (multiples of 10), a drag any
// tenth, a step moves by 5: what a message says tells which rule made it.
class Tenths : public SliderScale {
public:
    // Track positions run from 0 at the first stop to 4 at the last, so the values of this scale
    // run from 0 to 40.
    std::size_t stops() const override { return 5; }
    // Rounds to the nearest tenth: position 2.1 becomes 21, a value that neither a click nor a
    // step from a multiple of 5 could give.
    std::uint32_t at_drag(float p) const override { return std::uint32_t(std::lround(p * 10)); }
    // Rounds before multiplying, so 2.6 becomes stop 3 and then 30, where a drag to the same place
    // would give 26.
    std::uint32_t at_click(float p) const override { return std::uint32_t(std::lround(p)) * 10; }
    // The cap at 40 makes a step from the top return the value it was given, and the slider sends
    // no message for a step that changes nothing.
    std::uint32_t step_up(std::uint32_t v) const override { return std::min<std::uint32_t>(v + 5, 40); }
    // The value is unsigned, so it is compared before subtracting: 3 - 5 would wrap to a huge
    // number instead of stopping at 0.
    std::uint32_t step_down(std::uint32_t v) const override { return v > 5 ? v - 5 : 0; }
    float fraction(std::uint32_t v) const override { return std::min(float(v) / 40, 1.0f); }
};

// The slider lies at (50, 50), 218 × 22, in a scrollable page of 300 × 200: its track runs from x 59 to 259,
// so the stops are at 59, 109, 159, 209 and 259.
constexpr float ROW = 61;
// One stop is 50 pixels and a tenth of a stop is 5, so position 2.6 lies at x 189. Fractional
// positions are allowed.
float stop_x(float position) { return 59 + position * 50; }

// The spaces put the slider in its place: 50 above it, and 50 to its left and 32 to its right,
// which leave 218 of the 300. The content is 50 + 22 + 400 = 472 high in a viewport of 200, so the
// page has room to scroll and a wheel event the slider does not take shows up as "scrolled".
Element page(std::uint32_t value) {
    auto slider = std::make_shared<StopSlider>(std::make_shared<Tenths>(), value, [](std::uint32_t v) {
        return Message("v=" + std::to_string(v));
    });
    Element body = column({space(10, 50), row({space(50, 22), widget(slider), space(32, 22)}), space(10, 400)});
    return scrollable(body).height(Fill).on_scroll([](const Viewport&) { return Message(std::string("scrolled")); });
}

// A key press carries no position, so the key cases move the pointer first to decide whether it is
// over the slider.
KeyPressed key(NamedKey k) { return KeyPressed{{.key = k}}; }
MouseMoved to(float x, float y = ROW) { return MouseMoved{{x, y}}; }
MousePressed press(float x, float y = ROW) { return MousePressed{{x, y}}; }
MouseReleased release(float x, float y = ROW) { return MouseReleased{{x, y}}; }
// A wheel event brings its own position but no modifiers; ctrl has to be announced beforehand with
// CTRL. By default x is 100, inside the slider.
WheelScrolled wheel(float dy, float x = 100) { return WheelScrolled{{x, ROW}, {0, dy}}; }
const ModifiersChanged CTRL{{.ctrl = true}};
// For events built by hand because they need more than a position: a button, a finger's id or the
// pixel flag.
Point at(float x) { return {x, ROW}; }

struct SliderCase {
    std::string name;
    // The value the page is built with. The page is not rebuilt between events, so it stays the
    // slider's value throughout the case.
    std::uint32_t value;
    std::vector<Event> events;
    // Messages of the slider ("v=...") and of the page ("scrolled") in one list, so a case also
    // fails when the wrong one of the two answers.
    std::vector<std::string> messages;
    std::optional<EventStatus> last_status;  // of the last event, when it matters
};
// GoogleTest finds this by its argument's namespace and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const SliderCase& c, std::ostream* os) { *os << c.name; }

class SliderEvents : public ::testing::TestWithParam<SliderCase> {
protected:
    void SetUp() override { testing::ensure_app(); }
};

TEST_P(SliderEvents, FollowTheTable) {
    const auto& c = GetParam();
    Interface ui;
    ui.rebuild(page(c.value), {300, 200});
    std::vector<std::string> got;
    EventStatus last = EventStatus::Ignored;
    for (const auto& e : c.events) {
        auto out = ui.on_event(e, nullptr);
        last = out.status;
        // Both callbacks in page() make string messages, which is what allows the unchecked
        // dereference.
        for (const auto& m : out.messages) got.push_back(*m.get<std::string>());
    }
    EXPECT_EQ(got, c.messages);
    if (c.last_status) {
        EXPECT_EQ(last, *c.last_status);
    }
}

// The steps start from the case's value, 20 + 5 = 25 or 20 - 5 = 15. At 40 and at 0 the step
// returns the same value: no message, but the key is still captured, unlike a key the slider has
// no use for.
INSTANTIATE_TEST_SUITE_P(
    Keys, SliderEvents,
    ::testing::Values(
        SliderCase{"right with the pointer inside steps up", 20, {to(100), key(NamedKey::Right)}, {"v=25"},
                   EventStatus::Captured},
        SliderCase{"up does the same", 20, {to(100), key(NamedKey::Up)}, {"v=25"}},
        SliderCase{"left steps down", 20, {to(100), key(NamedKey::Left)}, {"v=15"}},
        SliderCase{"down does the same", 20, {to(100), key(NamedKey::Down)}, {"v=15"}},
        SliderCase{"with the pointer outside the arrows are not the slider's", 20,
                   {to(100, 150), key(NamedKey::Right)}, {}, EventStatus::Ignored},
        SliderCase{"with the pointer unknown neither", 20, {to(100), CursorLeft{}, key(NamedKey::Right)}, {},
                   EventStatus::Ignored},
        SliderCase{"at the top a step sends nothing and is still captured", 40, {to(100), key(NamedKey::Right)}, {},
                   EventStatus::Captured},
        SliderCase{"at the bottom too", 0, {to(100), key(NamedKey::Down)}, {}, EventStatus::Captured},
        SliderCase{"other keys are left alone", 20, {to(100), key(NamedKey::Home)}, {}, EventStatus::Ignored}));

// A press alone sends nothing; what follows decides between click and drag. At 2.9 pixels from the
// press it is still a click, judged at the press point, while 50 pixels make it a drag. In the
// drag to stop_x(2.1), x is 164 and (164 - 59) / 50 = 2.1 gives 21, sent once for the move and
// again for the release.
INSTANTIATE_TEST_SUITE_P(
    Pointer, SliderEvents,
    ::testing::Values(
        SliderCase{"a click picks the stop at the press point even when released elsewhere", 0,
                   {press(stop_x(1)), release(stop_x(4))}, {"v=10"}, EventStatus::Captured},
        SliderCase{"a move under the threshold is still a click", 0,
                   {press(stop_x(1)), to(stop_x(1) + 2.9f), release(stop_x(1) + 2.9f)}, {"v=10"}},
        SliderCase{"a click between stops picks the nearest", 0, {press(stop_x(2.6f)), release(stop_x(2.6f))},
                   {"v=30"}},
        SliderCase{"a drag sends the value under the pointer as it goes, and at the release", 0,
                   {press(stop_x(1)), to(stop_x(2)), to(stop_x(2.1f)), release(stop_x(2.1f))},
                   {"v=20", "v=21", "v=21"}},
        SliderCase{"a drag counts only the horizontal distance", 0,
                   {press(stop_x(1)), to(stop_x(1), 190), release(stop_x(1), 190)}, {"v=10"}},
        SliderCase{"a drag past the widget's left end clamps at the first stop", 20,
                   {press(stop_x(2)), to(5), release(5)}, {"v=0", "v=0"}},
        SliderCase{"a drag past its right end, below it, clamps at the last", 20,
                   {press(stop_x(2)), to(295, 190), release(295, 190)}, {"v=40", "v=40"}},
        SliderCase{"the pointer left the window: the release sends nothing", 0,
                   {press(stop_x(1)), to(stop_x(2)), CursorLeft{}, release(-20)}, {"v=20"}},
        SliderCase{"a release outside the window sends nothing either", 0,
                   {press(stop_x(1)), to(stop_x(2)), release(stop_x(3), -5)}, {"v=20"}},
        SliderCase{"a press outside the slider starts nothing", 0, {press(20), to(stop_x(3)), release(stop_x(3))},
                   {}},
        SliderCase{"the right button does not drag", 0,
                   {MousePressed{at(stop_x(1)), MouseButton::Right}, MouseReleased{at(stop_x(1)), MouseButton::Right}},
                   {}},
        SliderCase{"a second press during a drag is not the slider's", 0,
                   {press(stop_x(1)), press(stop_x(3)), to(stop_x(2)), release(stop_x(2))}, {"v=20", "v=20"}},
        SliderCase{"losing the window's focus ends the drag silently", 0,
                   {press(stop_x(1)), to(stop_x(2)), WindowUnfocused{}, to(stop_x(3)), release(stop_x(3))},
                   {"v=20"}}));

// The pixel case shows that only the direction counts: -3 pixels make one whole step, 20 to 15.
// The cases that scroll the page turn the wheel down, because the page starts at its top and could
// not move up.
INSTANTIATE_TEST_SUITE_P(
    Wheel, SliderEvents,
    ::testing::Values(
        SliderCase{"ctrl and the wheel up step up", 20, {CTRL, to(100), wheel(1)}, {"v=25"}, EventStatus::Captured},
        SliderCase{"ctrl and the wheel down step down", 20, {CTRL, to(100), wheel(-1)}, {"v=15"}},
        SliderCase{"pixel deltas count the same", 20, {CTRL, to(100), WheelScrolled{at(100), {0, -3}, true}},
                   {"v=15"}},
        SliderCase{"a plain wheel scrolls the page", 20, {to(100), wheel(-1)}, {"scrolled"}},
        SliderCase{"shift is not ctrl", 20, {ModifiersChanged{{.shift = true}}, to(100), wheel(-1)}, {"scrolled"}},
        SliderCase{"ctrl released again", 20, {CTRL, ModifiersChanged{}, to(100), wheel(-1)}, {"scrolled"}},
        SliderCase{"ctrl with the pointer beside the slider scrolls the page", 20, {CTRL, wheel(-1, 20)},
                   {"scrolled"}},
        SliderCase{"a focus loss forgets ctrl", 20, {CTRL, WindowUnfocused{}, to(100), wheel(-1)}, {"scrolled"}}));

// The first number of each event is the finger's id. In the first case finger 8 would send 40 if
// its move counted, and its lift would end the drag early. In the case with Qt's press, a mouse
// release that counted would add a third message to the two of the finger.
INSTANTIATE_TEST_SUITE_P(
    Touch, SliderEvents,
    ::testing::Values(
        SliderCase{"a finger drags for its own id only", 0,
                   {FingerPressed{7, at(stop_x(1))}, FingerMoved{8, at(stop_x(4))}, FingerMoved{7, at(stop_x(2))},
                    FingerLifted{8, at(stop_x(4))}, FingerLifted{7, at(stop_x(2))}},
                   {"v=20", "v=20"}},
        SliderCase{"a tap picks the stop under the finger", 0,
                   {FingerPressed{3, at(stop_x(3))}, FingerLifted{3, at(stop_x(3))}}, {"v=30"}},
        SliderCase{"a lost finger ends its drag without a value", 0,
                   {FingerPressed{3, at(stop_x(1))}, FingerMoved{3, at(stop_x(2))}, FingerLost{3, at(stop_x(2))},
                    FingerMoved{3, at(stop_x(3))}, FingerLifted{3, at(stop_x(3))}},
                   {"v=20"}},
        SliderCase{"the press Qt makes of the touch is ignored while the finger drags", 0,
                   {FingerPressed{3, at(stop_x(1))}, press(stop_x(1)), FingerMoved{3, at(stop_x(2))},
                    release(stop_x(2)), FingerLifted{3, at(stop_x(2))}},
                   {"v=20", "v=20"}},
        SliderCase{"a finger outside the slider starts nothing", 0,
                   {FingerPressed{3, at(20)}, FingerMoved{3, at(stop_x(2))}, FingerLifted{3, at(stop_x(2))}}, {}}));

// page() makes a new StopSlider each time, so the drag must be carried over from the old widget to
// the new one by the interface.
TEST(Slider, ARebuildKeepsTheDragAndAnotherWidgetResetsIt) {
    testing::ensure_app();
    Interface ui;
    auto send = [&](const Event& e) {
        std::vector<std::string> got;
        for (const auto& m : ui.on_event(e, nullptr).messages) got.push_back(*m.get<std::string>());
        return got;
    };
    ui.rebuild(page(0), {300, 200});
    send(press(stop_x(1)));
    EXPECT_EQ(send(to(stop_x(2))), std::vector<std::string>{"v=20"});
    ui.rebuild(page(20), {300, 200});  // the view after the value arrived
    // No second press was sent: had the rebuild lost the drag, this move would give no message.
    EXPECT_EQ(send(to(stop_x(3))), std::vector<std::string>{"v=30"});
    EXPECT_EQ(send(release(stop_x(3))), std::vector<std::string>{"v=30"});
}

// The track is inset by 9 on each side, 218 - 18 = 200 wide. Value 10 is a quarter of 40, so the
// fill ends 9 + 50 = 59 into the widget, at x 109. The rest takes the remaining 159, and the
// thumb, 18 wide, is centred on that point from 100 to 118.
TEST(Slider, GeometryPutsTheThumbAtTheEndOfTheFill) {
    StopSlider slider(std::make_shared<Tenths>(), 10, {});
    const Rect bounds{50, 50, 218, 22};
    const SliderGeometry g = slider.geometry(bounds);
    EXPECT_FLOAT_EQ(g.filled.width, 9 + 0.25f * 200);
    EXPECT_EQ(g.filled, (Rect{50, 58, 59, 6}));
    EXPECT_EQ(g.rest, (Rect{109, 58, 159, 6}));
    EXPECT_EQ(g.thumb, (Rect{100, 52, 18, 18}));
    // Points beyond the track clamp to its first and last positions, 0 and 4, which is what lets a
    // drag run past either end.
    EXPECT_FLOAT_EQ(slider.position_at(bounds, 0), 0);
    EXPECT_FLOAT_EQ(slider.position_at(bounds, 1000), 4);
    // A slider narrower than its insets still has a track of one pixel to divide by.
    EXPECT_FLOAT_EQ(slider.position_at({0, 0, 10, 22}, 10), 4);
}

}  // namespace
}  // namespace qm
