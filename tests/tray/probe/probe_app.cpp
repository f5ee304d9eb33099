// A stand-in application for the wake-up test: the real start-up around a program on the GUI layer's loop
// whose window is hidden in the notification area, as during a game. It shows the tray icon at once, reads
// the tray events through the loop's outside source and answers them the way the launcher does (Open shows
// the window, MinimizeToTray hides it, Exit ends the loop), logging every one. The notification area may
// still be coming up when it starts (as at a desktop's login): it waits for it up to five seconds.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QThread>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "app/run.hpp"
#include "common/log.hpp"
#include "main/tray_wake_up.hpp"
#include "tray/tray.hpp"
#include "tray/tray_stream.hpp"
#include "ui/fonts.hpp"
#include "ui/program.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::probe"};

struct TrayMessage {
    tray::TrayEvent event;
};
struct CloseRequested {};

class Probe : public ui::Application {
public:
    explicit Probe(tray::TraySender sender) : sender_(std::move(sender)) {}

    ui::Task update(ui::Message message) override {
        if (message.get<CloseRequested>()) return ui::Task::window(ui::WindowCommand::Exit);
        const auto* tray = message.get<TrayMessage>();
        if (!tray) return {};
        log.info("probe: tray message " + std::string(tray::to_string(tray->event)));
        switch (tray->event) {
            case tray::TrayEvent::Open:
                return ui::Task::batch(ui::Task::window(ui::WindowCommand::Show), ui::Task::window(ui::WindowCommand::Focus));
            case tray::TrayEvent::MinimizeToTray: return ui::Task::window(ui::WindowCommand::Hide);
            case tray::TrayEvent::StopGame: return {};
            case tray::TrayEvent::Exit: return ui::Task::window(ui::WindowCommand::Exit);
        }
        return {};
    }

    ui::Element view() const override { return ui::container(ui::text("QuillMarsh")).width(ui::Fill).height(ui::Fill); }

    ui::Subscriptions subscription() const override {
        return {ui::Subscription::close_requests("close", CloseRequested{}),
                tray::event_source("tray", sender_, [](tray::TrayEvent e) { return ui::Message(TrayMessage{e}); })};
    }

private:
    tray::TraySender sender_;
};

// Where a close request from a signal goes once the loop runs.
struct Closing {
    std::mutex mutex;
    std::optional<ui::Sink> sink;
    bool requested = false;
};

Closing& closing() {
    static Closing* c = new Closing();
    return *c;
}

}  // namespace

Result<Unit, RunError> run() {
    static int argc = 1;
    static char name[] = "qm_tray_probe";
    static char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);  // the tray icon's menu is a widget: a QGuiApplication would not do
    if (auto fonts = ui::load_fonts(); !fonts) return err(RunError{fonts.error()});

    auto sender = tray::make_tray_channel();
    Probe probe(sender);
    ui::ProgramSettings settings;
    settings.window.title = "QuillMarsh Launcher";
    settings.window.visible = false;
    settings.window.renderer = ui::WindowSettings::Renderer::Raster;
    ui::Program program(probe, settings);
    program.start();
    {
        std::lock_guard lock(closing().mutex);
        closing().sink = program.sink();
        if (closing().requested) program.sink()(CloseRequested{});
    }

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

    program.exec();
    {
        std::lock_guard lock(closing().mutex);
        closing().sink.reset();
    }
    return ok();
}

void request_close() {
    std::lock_guard lock(closing().mutex);
    closing().requested = true;
    if (closing().sink) (*closing().sink)(CloseRequested{});
}

void wake_up() {
    if (tray::wake_up_through_icon()) return;
    log.info("Wake-up request from a second instance");
}

}  // namespace qm::app
