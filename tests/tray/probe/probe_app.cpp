// A stand-in application for the wake-up test: the real start-up around an application that shows the tray
// icon at once and reads the tray-event stream the way the program loop does, logging every event it gets.
// The notification area may still be coming up when it starts (as at a desktop's login): it waits for it up
// to five seconds.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QThread>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/run.hpp"
#include "common/log.hpp"
#include "main/tray_wake_up.hpp"
#include "tray/tray.hpp"
#include "tray/tray_stream.hpp"
#include "ui/runtime.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::probe"};

struct Running {
    std::mutex mutex;
    QApplication* qt = nullptr;
    bool close_requested = false;
};

Running& running() {
    static Running* r = new Running();
    return *r;
}

void quit_later(QApplication* qt) { QMetaObject::invokeMethod(qt, &QCoreApplication::quit, Qt::QueuedConnection); }

}  // namespace

Result<Unit, RunError> run() {
    static int argc = 1;
    static char name[] = "qm_tray_probe";
    static char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    qt.setQuitOnLastWindowClosed(false);

    auto sender = tray::make_tray_channel();
    ui::MessageQueue* queue_ptr = nullptr;
    auto queue = std::make_shared<ui::MessageQueue>([&] {
        QMetaObject::invokeMethod(
            &qt,
            [&] {
                for (auto& m : queue_ptr->drain()) {
                    const auto event = *m.get<tray::TrayEvent>();
                    log.info("probe: tray message " + std::string(tray::to_string(event)));
                    if (event == tray::TrayEvent::Exit) qt.quit();
                }
            },
            Qt::QueuedConnection);
    });
    queue_ptr = queue.get();
    auto source = tray::event_source("tray", sender, [](tray::TrayEvent e) { return ui::Message(e); });
    auto stop_stream = std::get<ui::Subscription::External>(source.source).connect(ui::Sink(queue));

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!QSystemTrayIcon::isSystemTrayAvailable() && std::chrono::steady_clock::now() < give_up) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    std::optional<tray::TrayHandle> icon;
    if (auto started = tray::TrayHandle::start(sender)) {
        icon.emplace(std::move(started).value());
        log.info("probe: tray icon ready");
    } else {
        log.warn("Не удалось создать значок в трее: " + started.error());
    }

    {
        std::lock_guard lock(running().mutex);
        running().qt = &qt;
        if (running().close_requested) quit_later(&qt);
    }
    qt.exec();
    {
        std::lock_guard lock(running().mutex);
        running().qt = nullptr;
    }
    icon.reset();
    stop_stream();
    return ok();
}

void request_close() {
    std::lock_guard lock(running().mutex);
    running().close_requested = true;
    if (running().qt) quit_later(running().qt);
}

void wake_up() {
    if (tray::wake_up_through_icon()) return;
    log.info("Wake-up request from a second instance");
}

}  // namespace qm::app
