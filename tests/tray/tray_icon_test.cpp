// The icon in a real notification area: Xvfb with trayer as the host, xdotool as the user's mouse.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/support.hpp"
#include "support/x_display.hpp"
#include "tray/tray.hpp"
#include "x_tray.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using tray::TrayEvent;
using tray_test::Box;

// Used both as the program name given to QApplication and as the window name docked_icons looks
// for; if the two differed, no icon would be found.
constexpr const char* kAppName = "qm_tray_tests";

// One X server and one QApplication for the whole test process, made on first use and ended after the last
// test (the application before its server).
struct Session : tray_test::XSession {
    Session() : XSession(kAppName) {}
};

// Null until the first call of session() and again after EndSession has run.
std::unique_ptr<Session> the_session;

// The QApplication belongs to the thread that makes the first call, and nothing here is locked, so
// call this from the main thread.
Session& session() {
    if (!the_session) the_session = std::make_unique<Session>();
    return *the_session;
}

class EndSession : public ::testing::Environment {
public:
    // Ending the session here destroys the QApplication before the destructors of static objects
    // run.
    void TearDown() override { the_session.reset(); }
};
// googletest owns the environment. The variable exists so that the registration happens during
// static initialisation, before the tests start.
const auto* const end_session = ::testing::AddGlobalTestEnvironment(new EndSession);

// Runs the GUI event loop until the predicate holds or the time is up.
template <class F>
bool pump_until(F&& pred, std::chrono::milliseconds timeout = 60s) {
    // The deadline is checked between rounds only. A predicate that takes time itself, as the_icon
    // does with its tool runs and its pause, can carry the wait past it.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // Events are handled before the predicate is asked, so it sees their effects in the same
        // round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // A last look, for a predicate that came true during the final sleep.
    return pred();
}

// A predicate that never holds turns the wait into a fixed pause in which Qt still works. Tests
// use it to give an unwanted late event or icon time to show up.
void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

void pump_once() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

// Blocks until the tool ends but keeps pumping Qt events, so this process goes on answering the X
// server and the tray host while the tool works.
test::RunResult x_tool(std::vector<std::string> args) {
    // The tools talk to the X server only; our own events are handled in the meantime.
    return tray_test::x_tool(session().display.name(), std::move(args), pump_once);
}

std::vector<Box> docked_icons() { return tray_test::docked_icons(session().display.name(), kAppName, pump_once); }

// The one icon, docked, big enough to be clicked and settled: the host sizes and places the icon after docking
// it, so it must stand in the same place on two looks 100 ms apart.
std::optional<Box> the_icon() {
    // Two icons count as no answer, just like none, and so does an icon under 4 pixels either way,
    // which the host has not laid out yet.
    auto look = [] {
        auto icons = docked_icons();
        return icons.size() == 1 && icons[0].width >= 4 && icons[0].height >= 4 ? std::optional(icons[0]) : std::nullopt;
    };
    auto before = look();
    if (!before) return std::nullopt;
    // Pumping instead of sleeping lets Qt follow a move or resize by the host between the two
    // looks.
    pump_for(100ms);
    auto after = look();
    if (!after || after->x != before->x || after->y != before->y || after->width != before->width) return std::nullopt;
    return after;
}

// Button 1 is left and 3 is right. A failed assertion leaves only this function, not the calling
// test, which then goes on to its own wait.
void click(int x, int y, int button) {
    auto r = x_tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                     std::to_string(button)});
    ASSERT_EQ(r.code, 0) << r.err;
}

// Takes what is waiting now and does not block. A result without a value is passed over and the
// reading goes on.
std::vector<TrayEvent> drain(tray::TrayReceiver& receiver) {
    std::vector<TrayEvent> events;
    while (auto r = receiver.try_recv())
        if (r->is_value()) events.push_back(*r->value);
    return events;
}

// One string shows the order and the number of events at once; no events give an empty string.
std::string names(const std::vector<TrayEvent>& events) {
    std::string out;
    for (auto e : events) out += std::string(out.empty() ? "" : " ") + std::string(tray::to_string(e));
    return out;
}

// The icon's picture: any will do for the clicks and the menu.
ui::ImageHandle picture() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(40, 160, 90));
    return ui::ImageHandle::from_image(std::move(image));
}

// Each test gets its own host, channel and receiver, while the display and the QApplication are
// shared. The handles are locals of the test bodies, so the icon is gone before TearDown stops the
// host.
class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override {
        // The session comes first: it starts the display and makes the QApplication that the calls
        // below depend on. A failure here keeps the test body from running.
        ASSERT_EQ(session().problem, "");
        trayer_ = tray_test::start_trayer(session().display.name());
        ASSERT_TRUE(pump_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "the notification area did not come up";
    }
    // googletest calls this even after a failed SetUp, when there may be no host yet. Signal 15 is
    // SIGTERM. Waiting until Qt reports no tray keeps the next SetUp from mistaking the old host
    // for its new one.
    void TearDown() override {
        if (!trayer_) return;
        trayer_->kill(15);
        trayer_->wait(60s);
        // Qt forgets the host when it sees it go.
        pump_until([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
    }

    // The order of these members matters: the receiver is made from the sender. It subscribes
    // before the test starts an icon, so no early event is missed.
    tray::TraySender sender_ = tray::make_tray_channel();
    tray::TrayReceiver receiver_ = sender_.subscribe();
    std::unique_ptr<test::Process> trayer_;
};

TEST_F(TrayIcon, AppearsAndALeftClickOpens) {
    auto handle = tray::TrayHandle::start(sender_, picture());
    ASSERT_TRUE(handle) << handle.error();
    std::optional<Box> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = the_icon()).has_value(); })) << docked_icons().size() << " icons docked";

    click(icon->center_x(), icon->center_y(), 1);
    std::vector<TrayEvent> events;
    // The predicate stores what it drained, because draining removes the events from the receiver.
    ASSERT_TRUE(pump_until([&] { return !(events = drain(receiver_)).empty(); }, 60s)) << "no event";
    // A second event from the same click would arrive in this pause and make the string "Open
    // Open".
    pump_for(300ms);
    for (auto e : drain(receiver_)) events.push_back(e);
    EXPECT_EQ(names(events), "Open") << "one click, one event";
}

TEST_F(TrayIcon, ShowsTheLaunchersNameAsItsTooltip) {
    auto handle = tray::TrayHandle::start(sender_, picture());
    ASSERT_TRUE(handle) << handle.error();
    std::optional<Box> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = the_icon()).has_value(); }));
    // The pointer comes from elsewhere and rests on the icon.
    ASSERT_EQ(x_tool({"xdotool", "mousemove", "0", "0"}).code, 0);
    // Qt shows this tooltip within the test process, so QToolTip can be asked about it directly.
    ASSERT_EQ(x_tool({"xdotool", "mousemove", std::to_string(icon->center_x()), std::to_string(icon->center_y())}).code, 0);
    EXPECT_TRUE(pump_until([] { return QToolTip::isVisible(); }, 60s)) << "no tooltip";
    EXPECT_EQ(QToolTip::text().toStdString(), "QuillMarsh Launcher");
}

// Opens the icon's menu with a right click and waits until it shows.
QMenu* open_menu(const Box& icon) {
    // A failed click is noted as a failure, and the wait below then runs out its time.
    click(icon.center_x(), icon.center_y(), 3);
    QMenu* menu = nullptr;
    pump_until([&] {
        // Null both when no popup is open and when the popup is not a menu, so the caller must
        // check the result.
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

TEST_F(TrayIcon, EachMenuChoiceGivesItsEventInOrder) {
    auto handle = tray::TrayHandle::start(sender_, picture());
    ASSERT_TRUE(handle) << handle.error();
    std::optional<Box> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = the_icon()).has_value(); }));

    std::vector<TrayEvent> events;
    // The menu is opened afresh for each item, since a choice closes it. The events pile up over
    // the rounds and are compared once at the end.
    for (int item = 0; item < 4; ++item) {
        QMenu* menu = open_menu(*icon);
        ASSERT_NE(menu, nullptr) << "no menu after a right click";
        std::vector<std::string> lines;
        std::vector<QAction*> choices;
        for (QAction* a : menu->actions()) {
            lines.push_back(a->isSeparator() ? "---" : a->text().toStdString());
            // Leaving out separators makes the item number an index into the choices: item 2 is
            // the fourth action of the menu but the third choice.
            if (!a->isSeparator()) choices.push_back(a);
        }
        ASSERT_EQ(lines, (std::vector<std::string>{"Открыть лаунчер", "Свернуть в трей", "---", "Остановить игру",
                                                   "Выход"}));
        // The action's rectangle is relative to the menu, while xdotool needs screen coordinates.
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(choices[item]).center());
        click(at.x(), at.y(), 1);
        const auto before = events.size();
        ASSERT_TRUE(pump_until([&] {
            for (auto e : drain(receiver_)) events.push_back(e);
            return events.size() > before;
        }, 60s)) << "no event for item " << item + 1;
        // Without this wait the next open_menu could find the old popup still up and return it as
        // the new one.
        ASSERT_TRUE(pump_until([] { return QApplication::activePopupWidget() == nullptr; }));
    }
    pump_for(300ms);
    for (auto e : drain(receiver_)) events.push_back(e);
    EXPECT_EQ(names(events), "Open MinimizeToTray StopGame Exit");
}

TEST_F(TrayIcon, ADismissedMenuGivesNothing) {
    auto handle = tray::TrayHandle::start(sender_, picture());
    ASSERT_TRUE(handle) << handle.error();
    std::optional<Box> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = the_icon()).has_value(); }));
    ASSERT_NE(open_menu(*icon), nullptr);
    auto r = x_tool({"xdotool", "key", "Escape"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(pump_until([] { return QApplication::activePopupWidget() == nullptr; }));
    // Nothing can be waited for when no event is expected, so the test allows a late one 300 ms.
    pump_for(300ms);
    EXPECT_EQ(names(drain(receiver_)), "");
}

TEST_F(TrayIcon, DestroyRemovesTheIconAndTheNextStartShowsOne) {
    std::optional<tray::TrayHandle> handle;
    // The optional lets the test end the handle at a chosen moment, since its destruction is what
    // must remove the icon.
    if (auto started = tray::TrayHandle::start(sender_, picture())) handle.emplace(std::move(started).value());
    ASSERT_TRUE(handle);
    ASSERT_TRUE(pump_until([] { return the_icon().has_value(); }));

    handle.reset();
    EXPECT_TRUE(pump_until([] { return docked_icons().empty(); }, 60s)) << "the icon stayed";

    auto again = tray::TrayHandle::start(sender_, picture());
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(pump_until([] { return the_icon().has_value(); }));
    // the_icon has already seen exactly one icon; after half a second more there must still be
    // one, so a late duplicate would be noticed.
    pump_for(500ms);
    EXPECT_EQ(docked_icons().size(), 1u);
}

// The same handle must dock again by itself: start is called once, before the host is restarted.
TEST_F(TrayIcon, ComesBackWhenTheNotificationAreaRestarts) {
    auto handle = tray::TrayHandle::start(sender_, picture());
    ASSERT_TRUE(handle) << handle.error();
    ASSERT_TRUE(pump_until([] { return the_icon().has_value(); }));

    trayer_->kill(15);
    ASSERT_TRUE(trayer_->wait(60s)) << "the notification area did not end";
    // The new host starts only after Qt has noticed the loss of the old one, so the icon found
    // below is one that came back.
    ASSERT_TRUE(pump_until([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    trayer_ = tray_test::start_trayer(session().display.name());
    std::optional<Box> icon;
    ASSERT_TRUE(pump_until([&] { return (icon = the_icon()).has_value(); })) << "the icon did not come back";

    // Being docked again is not enough: the click shows that the returned icon still feeds the
    // same channel.
    click(icon->center_x(), icon->center_y(), 1);
    std::vector<TrayEvent> events;
    EXPECT_TRUE(pump_until([&] { return !(events = drain(receiver_)).empty(); }, 60s)) << "the icon came back dead";
    EXPECT_EQ(names(events), "Open");
}

// A host is running here, so the failure comes from the empty picture and not from a missing
// notification area.
TEST_F(TrayIcon, WithoutAPictureStartFailsWithTheTextAndDocksNothing) {
    auto handle = tray::TrayHandle::start(sender_, ui::ImageHandle{});
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "не удалось добавить значок в трей");
    pump_for(300ms);
    EXPECT_TRUE(docked_icons().empty());
}

// Uses the shared session but starts no host.
class TrayIconWithoutHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session().problem, "");
        // A host from an earlier test may still be known to Qt, so its absence is waited for.
        ASSERT_TRUE(pump_until([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    }
    tray::TraySender sender_ = tray::make_tray_channel();
};

TEST_F(TrayIconWithoutHost, StartFailsWithTheText) {
    auto handle = tray::TrayHandle::start(sender_, picture());
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "не удалось добавить значок в трей");
}

TEST_F(TrayIconWithoutHost, StartOffTheGuiThreadFailsWithTheText) {
    std::optional<Result<tray::TrayHandle, std::string>> handle;
    // The join makes the result readable here and keeps the assertions on the main thread. There
    // is no host either, so the expected text also shows that the wrong thread is reported ahead
    // of the missing area.
    std::thread([&] { handle.emplace(tray::TrayHandle::start(sender_, picture())); }).join();
    ASSERT_FALSE(*handle);
    EXPECT_EQ(handle->error(), "не удалось создать окно трея");
}

}  // namespace
}  // namespace qm
