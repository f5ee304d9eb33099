// Where input goes: keys to the focused text input first, the pointer to a widget that holds a drag wherever
// it is, a pointer outside the window unknown; and the window's own events (held modifiers, touch fingers).
#include <QEventPoint>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <gtest/gtest.h>

#include "ui/interface.hpp"
#include "ui/widget.hpp"
#include "ui/window_host.hpp"
#include "ui_fixture.hpp"

namespace qm {
namespace {

using namespace ui;

// A widget of 100 × 30 that records every event it sees with the pointer it was given. It captures the arrow
// keys, and a left press on it starts a drag that lasts until the left release.
struct Seen {
    Event event;
    std::optional<Point> cursor;
};

class Probe : public Widget {
public:
    explicit Probe(std::vector<Seen>& seen) : seen_(seen) {}
    Sizing sizing() const override { return {Length(100), Length(30)}; }
    LayoutNode layout(const Limits& limits, LayoutContext&) const override {
        LayoutNode n;
        n.bounds = {0, 0, std::min(100.0f, limits.max.width), std::min(30.0f, limits.max.height)};
        return n;
    }
    void draw(DrawContext&, const LayoutNode&) const override {}
    std::any initial_state() const override { return false; }  // dragging
    EventStatus on_event(std::any& state, const Event& event, const LayoutNode& node, std::optional<Point> cursor,
                         Shell&) const override {
        seen_.push_back({event, cursor});
        bool& dragging = std::any_cast<bool&>(state);
        if (const auto* key = std::get_if<KeyPressed>(&event)) {
            const NamedKey k = key->key.key;
            const bool arrow = k == NamedKey::Left || k == NamedKey::Right || k == NamedKey::Up || k == NamedKey::Down;
            return arrow ? EventStatus::Captured : EventStatus::Ignored;
        }
        if (std::holds_alternative<MousePressed>(event) && cursor && node.bounds.contains(*cursor)) {
            dragging = true;
            return EventStatus::Captured;
        }
        if (std::holds_alternative<MouseReleased>(event) && dragging) {
            dragging = false;
            return EventStatus::Captured;
        }
        return EventStatus::Ignored;
    }
    bool holds_pointer(const std::any& state) const override { return std::any_cast<bool>(state); }

private:
    std::vector<Seen>& seen_;
};

class InputRouting : public ::testing::Test {
protected:
    void SetUp() override { testing::ensure_app(); }

    Element probe() { return widget(std::make_shared<Probe>(seen)); }
    Element input() {
        return text_input("", "abc").id("folder").width(90).on_input([](std::string v) { return Message(v); });
    }
    EventStatus send(const Event& e) { return ui.on_event(e, nullptr).status; }
    // The pointer the probe was given with the last event of this kind it saw.
    template <class E>
    std::optional<Point> last_seen() const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (std::holds_alternative<E>(it->event)) return it->cursor;
        ADD_FAILURE() << "the probe saw no such event";
        return std::nullopt;
    }
    std::size_t keys_seen() const {
        std::size_t n = 0;
        for (const auto& s : seen) n += std::holds_alternative<KeyPressed>(s.event);
        return n;
    }

    std::vector<Seen> seen;
    Interface ui;
};

TEST_F(InputRouting, AKeyTheFocusedInputCapturedGoesNoFurther) {
    // The probe comes first in the row, so that it would see every key before the input.
    ui.rebuild(row({probe(), input()}), {300, 100});
    ui.operate({WidgetOperation::Kind::Focus, "folder"});
    EXPECT_EQ(send(KeyPressed{{.key = NamedKey::Left}}), EventStatus::Captured);
    EXPECT_EQ(send(KeyPressed{{.key = NamedKey::Right}}), EventStatus::Captured);
    EXPECT_EQ(keys_seen(), 0u) << "the caret's keys reached the widget beside the input";
    // The input does not take Up and Down: they go on to the probe.
    EXPECT_EQ(send(KeyPressed{{.key = NamedKey::Up}}), EventStatus::Captured);
    EXPECT_EQ(keys_seen(), 1u);
    // With no input focused, every key reaches the probe.
    ui.operate({WidgetOperation::Kind::Unfocus, ""});
    EXPECT_EQ(send(KeyPressed{{.key = NamedKey::Left}}), EventStatus::Captured);
    EXPECT_EQ(keys_seen(), 2u);
}

TEST_F(InputRouting, AWidgetHoldingADragSeesThePointerOutsideItsScrollable) {
    // The probe in a scrollable of 100 px at the top of a 300 × 200 window.
    ui.rebuild(column({scrollable(column({probe(), space(10, 300)})).height(100), space(10, 100)}), {300, 200});
    send(MouseMoved{{10, 150}});
    EXPECT_EQ(last_seen<MouseMoved>(), std::optional<Point>()) << "outside the scrollable, without a drag";
    send(MousePressed{{10, 10}});
    send(MouseMoved{{250, 150}});
    EXPECT_EQ(last_seen<MouseMoved>(), std::optional<Point>(Point{250, 150}));
    send(MouseReleased{{250, 160}});
    EXPECT_EQ(last_seen<MouseReleased>(), std::optional<Point>(Point{250, 160}));
    send(MouseMoved{{250, 150}});
    EXPECT_EQ(last_seen<MouseMoved>(), std::optional<Point>()) << "the drag ended: hidden again";
}

TEST_F(InputRouting, APointerOutsideTheWindowOrAfterItLeftIsUnknown) {
    ui.rebuild(column({probe()}), {300, 200});
    send(MousePressed{{10, 10}});
    send(MouseMoved{{-40, 10}});
    EXPECT_EQ(last_seen<MouseMoved>(), std::optional<Point>());
    send(MouseMoved{{0, 10}});  // the window's own left edge
    EXPECT_EQ(last_seen<MouseMoved>(), std::optional<Point>(Point{0, 10}));
    send(CursorLeft{});
    EXPECT_EQ(ui.cursor(), std::nullopt);
    send(MouseReleased{{-40, 10}});
    EXPECT_EQ(last_seen<MouseReleased>(), std::optional<Point>());
}

// The window host turns Qt's events into ours; a hidden window on the offscreen platform is enough.
class HostEvents : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensure_app();
        host = std::make_unique<WindowHost>(WindowSettings{.size = {300, 200}, .visible = false,
                                                           .renderer = WindowSettings::Renderer::Raster},
                                            WindowHost::Callbacks{.event = [this](const Event& e) { events.push_back(e); }});
        events.clear();  // what the new window reported of itself
    }
    template <class E>
    std::vector<E> of_kind() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
        return out;
    }

    std::vector<Event> events;
    std::unique_ptr<WindowHost> host;
};

TEST_F(HostEvents, ModifiersChangedIsSentWhenTheHeldSetChanges) {
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    host->handle(ctrl);
    QKeyEvent ctrl_again(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);  // a flag reported before the press
    host->handle(ctrl_again);
    QWheelEvent wheel({10, 10}, {10, 10}, {}, {0, 120}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    host->handle(wheel);  // the same set: nothing new
    QMouseEvent move(QEvent::MouseMove, {10, 10}, {10, 10}, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    host->handle(move);
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    host->handle(shift);
    QKeyEvent shift_up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    host->handle(shift_up);
    const auto changes = of_kind<ModifiersChanged>();
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].modifiers, Modifiers{.ctrl = true});
    EXPECT_EQ(changes[1].modifiers, Modifiers{});
    EXPECT_EQ(changes[2].modifiers, Modifiers{.shift = true});
    EXPECT_EQ(changes[3].modifiers, Modifiers{});
    // Gaining the focus reports the set, even an unchanged one.
    QFocusEvent focus(QEvent::FocusIn);
    host->handle(focus);
    EXPECT_EQ(of_kind<ModifiersChanged>().size(), 5u);
}

TEST_F(HostEvents, TouchPointsBecomeFingersAndTheTouchIsLeftUnaccepted) {
    const QPointingDevice screen("touch", 7, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
                                 QInputDevice::Capability::Position, 10, 0);
    auto touch = [&](QEvent::Type type, std::vector<std::pair<int, QEventPoint::State>> points, QPointF at) {
        QList<QEventPoint> list;
        for (auto [id, state] : points) list.push_back(QEventPoint(id, state, at, at));
        QTouchEvent e(type, &screen, Qt::NoModifier, list);
        e.accept();
        EXPECT_FALSE(host->handle(e));
        EXPECT_FALSE(e.isAccepted()) << "an accepted touch would stop Qt's mouse events for the buttons";
    };
    touch(QEvent::TouchBegin, {{3, QEventPoint::State::Pressed}}, {20, 10});
    touch(QEvent::TouchUpdate, {{3, QEventPoint::State::Updated}, {4, QEventPoint::State::Pressed}}, {40, 10});
    touch(QEvent::TouchEnd, {{3, QEventPoint::State::Released}}, {60, 10});
    touch(QEvent::TouchCancel, {{4, QEventPoint::State::Updated}}, {70, 10});
    ASSERT_EQ(of_kind<FingerPressed>().size(), 2u);
    EXPECT_EQ(of_kind<FingerPressed>()[0].id, 3u);
    EXPECT_EQ(of_kind<FingerPressed>()[0].position, (Point{20, 10}));
    EXPECT_EQ(of_kind<FingerPressed>()[1].id, 4u);
    ASSERT_EQ(of_kind<FingerMoved>().size(), 1u);
    EXPECT_EQ(of_kind<FingerMoved>()[0].position, (Point{40, 10}));
    ASSERT_EQ(of_kind<FingerLifted>().size(), 1u);
    EXPECT_EQ(of_kind<FingerLifted>()[0].id, 3u);
    EXPECT_EQ(of_kind<FingerLifted>()[0].position, (Point{60, 10}));
    ASSERT_EQ(of_kind<FingerLost>().size(), 1u);
    EXPECT_EQ(of_kind<FingerLost>()[0].id, 4u);
}

}  // namespace
}  // namespace qm
