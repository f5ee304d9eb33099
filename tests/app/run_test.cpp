// The wiring of `app::run` on the offscreen platform, in the test's own process: the launcher's window, the
// outside requests (termination signals, wake-ups) reaching a running loop from other threads and before it
// runs, the message box of a later start, and Qt's own messages in the log.
#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "app/environment_start.hpp"
#include "app/runtime/notice.hpp"
#include "app/offscreen_app.hpp"
#include "app/runtime/qt_log.hpp"
#include "app/runtime/run.hpp"
#include "main/config.hpp"
#include "support/env_guard.hpp"
#include "support/log_capture.hpp"
#include "support/support.hpp"
#include "ui/fonts.hpp"
#include "ui/window_host.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using app::OutsideRequest;

// QTimer, QWindow and QMessageBox need an application object in the process, so the tests that use
// them call this before anything else.
void ensure_app() { test::ensure_offscreen_app(); }

// Ends a loop that a test expects to end by itself, after a generous time, with a code that tells.
class Watchdog {
public:
    // The timeout is delivered by the same loop that the watchdog guards. It therefore ends a loop
    // that keeps turning without a result, but it cannot break into a handler that blocks.
    explicit Watchdog(std::chrono::seconds after) {
        timer_.setSingleShot(true);
        // 99 differs from the 0 that the tests expect of `exec`, so a timeout shows as a failed
        // comparison and not as a hang.
        QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        // QTimer counts in int milliseconds: 20s becomes 20000. The count starts here, before the
        // test enters its loop.
        timer_.start(int(std::chrono::milliseconds(after).count()));
    }

private:
    // Destroying the timer stops it, so the watchdog of a finished test cannot end the loop of a
    // later one.
    QTimer timer_;
};

// An application that records what reaches it and answers "hide" by hiding the window and "exit" by ending.
struct Recorder : ui::Application {
    // Not owned. The vector must outlive the session that holds the recorder, which is why the
    // tests declare it first.
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    ui::Task update(ui::Message m) override {
        const auto* s = m.get<std::string>();
        // A message that is not a string still leaves a "?", so an unexpected one breaks the
        // comparison of the log.
        log->push_back(s ? *s : "?");
        if (s && *s == "hide") return ui::Task::window(ui::WindowCommand::Hide);
        // The word is "close", the text that the mapped factory below gives a close request. Texts
        // other than this and "hide", such as "wake", are recorded and answered with no task.
        if (s && *s == "close") return ui::Task::window(ui::WindowCommand::Exit);
        return {};
    }
    ui::Element view() const override { return ui::space(ui::Fill, ui::Fill); }
};

// Everything but the renderer stays as `launcher_window` sets it, so the window test below still
// sees the launcher's own settings.
ui::ProgramSettings small_window() {
    auto settings = app::launcher_window();
    settings.window.renderer = ui::WindowSettings::Renderer::Raster;
    return settings;
}

// A factory of recorders; `mapped` gives the requests messages of their own, else the wiring's defaults apply.
app::ApplicationFactory recorders(std::vector<std::string>* log, bool mapped, ui::Task first = {}) {
    // The lambda is const and holds copies of its captures, so the first task sits behind a shared
    // pointer from which a call can move it out. A second call of the same factory would find a
    // moved-from task.
    auto shared_first = std::make_shared<ui::Task>(std::move(first));
    return [=](const app::StartUp&) {
        app::Wired wired{std::make_unique<Recorder>(log), std::move(*shared_first), nullptr};
        if (mapped)
            wired.outside = [](OutsideRequest r) {
                return ui::Message(std::string(r == OutsideRequest::Close ? "close" : "wake"));
            };
        return wired;
    };
}

// Turns the event loop of the calling thread in slices of at most 10 ms. `done` is called again
// and again, so it must be cheap and change nothing. The result is a fresh call after the loop, so
// a condition met in the last slice still counts.
template <class F>
bool pump_until(F&& done, std::chrono::milliseconds timeout = 5s) {
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(LauncherWindow, IsTheFixedFramelessWindowOfTheLauncher) {
    ensure_app();
    // The launcher's own application on a data folder of the test, its back end on a loopback port that refuses.
    test::TempDir home;
    // The guard stands before the settings and the session, so both are made under the test's
    // environment. The bus address names a socket in the temporary folder that the test does not
    // create.
    test::EnvGuard env({{"APPDATA", home.path().string()},
                        {"USERPROFILE", std::nullopt},
                        {"QUILLMARSH_API_URL", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()}});
    auto settings = config::LauncherConfig::defaults_in(home / ".quillmarsh");
    settings.api_base_url = "https://127.0.0.1:1/api";
    // The file has to be on disk before the session is made. A failed save ends the test here, as
    // the launcher would otherwise start without the loopback address.
    ASSERT_TRUE(settings.save_to(home / ".quillmarsh" / "config.toml"));
    app::Session session(app::launcher_application, test::environment_start({}), small_window());
    QWindow& window = session.program().window().window();
    EXPECT_EQ(window.title().toStdString(), "QuillMarsh Launcher");
    EXPECT_EQ(window.size(), QSize(1280, 720));
    // A QWindow shows a fixed size as equal minimum and maximum sizes, so the three size checks
    // belong together.
    EXPECT_EQ(window.minimumSize(), QSize(1280, 720)) << "not resizable";
    EXPECT_EQ(window.maximumSize(), QSize(1280, 720)) << "not resizable";
    EXPECT_TRUE(window.flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.isVisible());
}

TEST(OutsideRequests, ACloseRequestFromAnotherThreadEndsTheLoopWithSuccess) {
    ensure_app();
    std::vector<std::string> log;
    app::StartUp start;
    // The handle is copied out before `start` is moved into the session; the thread then holds a
    // copy of its own.
    auto requests = start.requests;
    app::Session session(recorders(&log, true), std::move(start), small_window());
    Watchdog watchdog(20s);
    // The pause gives `exec` time to enter its loop but does not guarantee it. A request that came
    // too early would end the loop as well, as ACloseRequestBeforeTheLoopEndsItWhenItStarts
    // checks.
    std::thread signal([requests] {
        std::this_thread::sleep_for(200ms);
        requests->request_close();
    });
    const int code = session.exec();
    // The join has to come before the end of the scope: destroying a thread that is still joinable
    // terminates the process.
    signal.join();
    EXPECT_EQ(code, 0) << "the loop did not end by itself";
    EXPECT_EQ(log, (std::vector<std::string>{"close"})) << "the application decides how the close request ends it";
}

TEST(OutsideRequests, RequestsBeforeTheLoopRunsWaitForItAndSeveralWakeUpsCountAsOne) {
    ensure_app();
    std::vector<std::string> log;
    app::StartUp start;
    // No session exists yet, so the requests have to be kept in the object until one picks them
    // up.
    start.requests->wake_up();
    start.requests->wake_up();
    app::Session session(recorders(&log, true), std::move(start), small_window());
    ASSERT_TRUE(pump_until([&] { return !log.empty(); }));
    // Turns the loop a little longer after the first message, so that a second "wake" would get
    // its chance to arrive and fail the comparison.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"wake"}));
}

TEST(OutsideRequests, ACloseRequestBeforeTheLoopEndsItWhenItStarts) {
    ensure_app();
    std::vector<std::string> log;
    app::StartUp start;
    // The wake-up is made first on purpose: a plain queue would deliver "wake" and then "close",
    // while the expected log holds "close" alone.
    start.requests->wake_up();
    start.requests->request_close();
    app::Session session(recorders(&log, true), std::move(start), small_window());
    Watchdog watchdog(20s);
    EXPECT_EQ(session.exec(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"close"})) << "the close request wins over a waiting wake-up";
}

TEST(OutsideRequests, ACloseRequestBeforeRunMakesItReturnAtOnce) {
    // No QApplication may be made here (the test process has one): `run` must return before it would.
    ensure_app();
    app::StartUp start;
    start.requests->request_close();
    bool made = false;
    auto result = app::run(std::move(start), [&](const app::StartUp&) {
        made = true;
        // An empty Wired is here for the return type; `made` is what tells whether the factory was
        // called.
        return app::Wired{};
    });
    // A close before the start counts as success, not as a failed run.
    EXPECT_TRUE(result);
    EXPECT_FALSE(made);
}

TEST(OutsideRequests, WithoutAMappingAWakeUpShowsTheHiddenWindowAndACloseRequestEndsTheLoop) {
    ensure_app();
    std::vector<std::string> log;
    app::StartUp start;
    auto requests = start.requests;
    // The recorder's first task delivers "hide", which its `update` answers by hiding the window.
    // That message is also the one entry expected in the log at the end.
    app::Session session(recorders(&log, false, ui::Task::done(std::string("hide"))), std::move(start), small_window());
    QWindow& window = session.program().window().window();
    // The window must really be hidden before the wake-up, or the visibility check below would
    // pass without it.
    ASSERT_TRUE(pump_until([&] { return !window.isVisible(); }));
    std::thread([requests] { requests->wake_up(); }).join();
    EXPECT_TRUE(pump_until([&] { return window.isVisible(); }));
    Watchdog watchdog(20s);
    // This request is complete before `exec` begins, so the loop has to find it waiting.
    std::thread([requests] { requests->request_close(); }).join();
    EXPECT_EQ(session.exec(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"hide"})) << "the defaults reach no update of the application";
}

TEST(OutsideRequests, TheWakeUpIsLogged) {
    test::LogCapture log;
    // No session listens to this object: the log lines come from the request calls themselves, and
    // the close request can still be asked for afterwards.
    app::OutsideRequests requests;
    requests.wake_up();
    requests.request_close();
    EXPECT_TRUE(log.contains("Wake-up request from a second instance")) << log.text();
    EXPECT_TRUE(log.contains("Close request received, shutting down")) << log.text();
    EXPECT_TRUE(requests.close_requested());
}

TEST(AlreadyRunningNotice, IsAnInformationBoxWithOneOkButtonAndNoOwner) {
    ensure_app();
    // Cyrillic with a line break: the comparison of UTF-8 bytes below would show a wrong
    // conversion or a changed line.
    const std::string text =
        "Лаунчер QuillMarsh уже запущен на вашем компьютере!\nПожалуйста, разверните уже открытое окно.";
    // The box is inspected without being executed, since a modal `exec` would wait for a press.
    auto box = app::notice_box(text);
    EXPECT_EQ(box->windowTitle().toStdString(), "QuillMarsh Launcher");
    EXPECT_EQ(box->text().toStdString(), text);
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    // `standardButtons` reports the standard ones alone; the count would also reveal a custom
    // button.
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->parentWidget(), nullptr);
}

// ---- Qt's own messages ----

struct QtCase {
    std::string category;
    QtMsgType type;
    std::string target;
    log::Level level;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing case as, say,
// "qt.qpa.xcb/1" and not as raw bytes.
void PrintTo(const QtCase& c, std::ostream* os) { *os << c.category << "/" << int(c.type); }

class QtRecord : public ::testing::TestWithParam<QtCase> {};

TEST_P(QtRecord, TakesQtsCategoryAsTargetAndItsKindAsLevel) {
    const auto record = app::qt_record(GetParam().category, int(GetParam().type));
    EXPECT_EQ(record.target, GetParam().target);
    EXPECT_EQ(record.level, GetParam().level);
}

// The empty category and Qt's "default" both become the target "qt", while named categories pass
// unchanged. Qt's enumerators are not in order of severity (warning is 1, info is 4), so a level
// cannot be found by comparing their numbers.
INSTANTIATE_TEST_SUITE_P(Qt, QtRecord,
                         ::testing::Values(QtCase{"qt.qpa.xcb", QtWarningMsg, "qt.qpa.xcb", log::Level::Warn},
                                           QtCase{"default", QtDebugMsg, "qt", log::Level::Debug},
                                           QtCase{"", QtInfoMsg, "qt", log::Level::Info},
                                           QtCase{"qt.rhi.general", QtCriticalMsg, "qt.rhi.general", log::Level::Error}));

TEST(QtMessages, PassTheLogFilterLikeOurOwnRecords) {
    ensure_app();
    // With this filter a warning of "qt.qpa.test" falls under the stricter "qt.qpa" rule and is
    // dropped, and its critical message passes. "qt.widgets.test" and plain "qt" match no rule of
    // their own and follow the general "warn".
    log::set_filter(*log::Filter::parse("warn,quillmarsh_launcher=debug,qt.qpa=error"));
    app::route_qt_messages();
    test::LogCapture log;
    QLoggingCategory platform_category("qt.qpa.test");
    QLoggingCategory widgets_category("qt.widgets.test");
    qCWarning(platform_category) << "platform chatter";
    qCWarning(widgets_category) << "a widget warning";
    qCCritical(platform_category) << "a platform error";
    qDebug() << "plain debug";
    qWarning() << "plain warning";
    // The handler and the filter belong to the whole process, so both are put back for the tests
    // that follow; a null handler restores Qt's default one.
    qInstallMessageHandler(nullptr);
    log::set_filter(*log::Filter::parse("warn,quillmarsh_launcher=debug"));
    EXPECT_FALSE(log.contains("platform chatter")) << log.text();
    EXPECT_TRUE(log.contains("WARN a widget warning")) << log.text();
    EXPECT_TRUE(log.contains("ERROR a platform error")) << log.text();
    EXPECT_FALSE(log.contains("plain debug")) << log.text();
    EXPECT_TRUE(log.contains("WARN plain warning")) << log.text();
}

}  // namespace
}  // namespace qm
