#include "app/runtime/run.hpp"

#include <QApplication>

#include "app/runtime/qt_log.hpp"
#include "assets/pictures.hpp"
#include "common/log.hpp"
#include "platform/platform.hpp"
#include "ui/fonts.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

// The key of the outside requests among the loop's sources.
constexpr const char* kOutsideKey = "outside-requests";

// What the requests do for an application that maps them to nothing of its own: a close request ends the
// loop, a wake-up shows the window.
struct DefaultClose {};
struct DefaultWakeUp {};

ui::Message default_outside(OutsideRequest request) {
    if (request == OutsideRequest::Close) return DefaultClose{};
    return DefaultWakeUp{};
}

// The application with the outside requests as one more source; everything else is the application's.
class WithOutsideRequests final : public ui::Application {
public:
    WithOutsideRequests(ui::Application& inner, std::shared_ptr<OutsideRequests> requests,
                        std::function<ui::Message(OutsideRequest)> outside)
        : inner_(inner), requests_(std::move(requests)), outside_(outside ? std::move(outside) : default_outside) {}

    ui::Task update(ui::Message message) override {
        if (message.get<DefaultClose>()) return ui::Task::window(ui::WindowCommand::Exit);
        if (message.get<DefaultWakeUp>())
            return ui::Task::batch(ui::Task::window(ui::WindowCommand::Show), ui::Task::window(ui::WindowCommand::Focus));
        return inner_.update(std::move(message));
    }
    ui::Element view() const override { return inner_.view(); }
    ui::Subscriptions subscription() const override {
        auto subscriptions = inner_.subscription();
        subscriptions.push_back(requests_->source(outside_));
        return subscriptions;
    }
    ui::Theme theme() const override { return inner_.theme(); }

private:
    ui::Application& inner_;
    std::shared_ptr<OutsideRequests> requests_;
    std::function<ui::Message(OutsideRequest)> outside_;
};

}  // namespace

void OutsideRequests::request_close() {
    log.info("Close request received, shutting down");
    std::lock_guard lock(mutex_);
    close_requested_ = true;
    deliver(OutsideRequest::Close);
}

void OutsideRequests::wake_up() {
    log.info("Wake-up request from a second instance");
    std::lock_guard lock(mutex_);
    if (sink_) deliver(OutsideRequest::WakeUp);
    else wake_up_pending_ = true;
}

bool OutsideRequests::close_requested() const {
    std::lock_guard lock(mutex_);
    return close_requested_;
}

// Under the lock.
void OutsideRequests::deliver(OutsideRequest request) {
    if (sink_ && to_message_) (*sink_)(to_message_(request));
}

ui::Subscription OutsideRequests::source(std::function<ui::Message(OutsideRequest)> to_message) {
    return ui::Subscription::external(kOutsideKey, [this, to_message = std::move(to_message)](ui::Sink sink) {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
        to_message_ = to_message;
        // What came before the loop ran: a close request wins over the wake-ups, which are one.
        if (close_requested_) deliver(OutsideRequest::Close);
        else if (std::exchange(wake_up_pending_, false)) deliver(OutsideRequest::WakeUp);
        return std::function<void()>([this] {
            std::lock_guard lock(mutex_);
            sink_.reset();
            to_message_ = nullptr;
        });
    });
}

ui::ProgramSettings launcher_window() {
    ui::ProgramSettings settings;
    settings.window.title = std::string(kWindowTitle);
    settings.window.size = {1280, 720};
    settings.window.resizable = false;
    settings.window.decorations = false;
    settings.window.visible = true;
    settings.window.icon = assets::app_icon();
    return settings;
}

struct Session::Impl {
    Impl(const ApplicationFactory& make, StartUp s, const ui::ProgramSettings& settings)
        : start(std::move(s)),
          wired(make(start)),
          outer(*wired.application, start.requests, std::move(wired.outside)),
          program(outer, settings) {}

    StartUp start;  // first: the requests outlive the loop that holds their source
    Wired wired;
    WithOutsideRequests outer;
    ui::Program program;
};

Session::Session(const ApplicationFactory& make, StartUp start, const ui::ProgramSettings& settings)
    : impl_(std::make_unique<Impl>(make, std::move(start), settings)) {
    impl_->program.start(std::move(impl_->wired.first));
}

Session::~Session() = default;

ui::Program& Session::program() { return impl_->program; }
ui::Application& Session::application() { return *impl_->wired.application; }
int Session::exec() { return impl_->program.exec(); }

Result<Unit, RunError> run(StartUp start, const ApplicationFactory& make) {
    if (start.requests->close_requested()) return ok();
    // Without a display the toolkit would end the process; a platform named outright is the toolkit's to judge.
    if (!platform::env("QT_QPA_PLATFORM") && !platform::desktop_available())
        return err(RunError{"no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)"});
    route_qt_messages();

    // The toolkit sees the program's name only: the launcher's own options are none of its business.
    std::string name = start.args.empty() ? std::string("quillmarsh-launcher") : start.args.front();
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    QApplication toolkit(argc, argv);  // the tray icon's menu is a widget: a QGuiApplication would not do
    // The pictures are built off the GUI thread while the window opens, so the first frame finds them ready. Not
    // before the toolkit exists: decoding reads the toolkit's plugin paths, which its construction sets up.
    assets::warm_up();
    // The fonts are part of the executable: one the toolkit cannot read is a broken build, not a reason to draw
    // with whatever the system has.
    if (auto fonts = ui::load_fonts(); !fonts) {
        log.error("The launcher's own fonts could not be loaded", {{"error", fonts.error()}});
        assets::end_warm_up();
        return err(RunError{"the launcher's own fonts could not be loaded (" + fonts.error() + ")"});
    }

    Session session(make, std::move(start));
    session.exec();
    assets::end_warm_up();
    return ok();
}

}  // namespace qm::app
