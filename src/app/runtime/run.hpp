// The application's hold on the main thread: the GUI toolkit, the fonts, the one window and the program loop
// around the application, until the application ends the loop.
//
// The process entry hands `run` the program's arguments and the outside requests (termination signals, the
// wake-ups of later starts), which reach the running loop as messages of the application. `open_session` is
// the same wiring without the toolkit's application object, for tests that drive a real loop in their own
// process; the application comes from a factory, so that the launcher's own and a test's plug in alike.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "main/data_dir.hpp"
#include "ui/program.hpp"

namespace qm::app {

// Why the application could not run (no display to open the window on, a window or renderer that failed).
struct RunError {
    std::string text;
};

// The title of the launcher's window; a later start finds the running instance by it too.
inline constexpr std::string_view kWindowTitle = "QuillMarsh Launcher";

// What a request from outside asks of the running application.
enum class OutsideRequest {
    Close,   // a termination signal: end as quitting from the menu does
    WakeUp,  // a later start of the launcher: show the window
};

// Requests from outside the window for the running application, safe from any thread. A request made before
// the loop runs waits for it (several wake-ups then count as one); a close request made before `run` starts
// makes it return at once.
class OutsideRequests {
public:
    void request_close();
    void wake_up();
    bool close_requested() const;

    // The loop's source of the requests, as the application's messages. Its key never changes, so that the
    // loop keeps it for the whole run.
    ui::Subscription source(std::function<ui::Message(OutsideRequest)> to_message);

private:
    void deliver(OutsideRequest request);

    mutable std::mutex mutex_;
    bool close_requested_ = false;
    bool close_delivered_ = false;
    bool wake_up_pending_ = false;
    std::optional<ui::Sink> sink_;  // the running loop's
    std::function<ui::Message(OutsideRequest)> to_message_;
};

// What the process entry hands the application.
struct StartUp {
    std::vector<std::string> args;  // the program's arguments, its own path first
    config::DataFolders folders;    // where the settings, the session and the recent servers live
    std::shared_ptr<OutsideRequests> requests = std::make_shared<OutsideRequests>();
};

// The application of one run as the loop takes it.
struct Wired {
    std::unique_ptr<ui::Application> application;
    ui::Task first;                                       // run once the window is open
    std::function<ui::Message(OutsideRequest)> outside;  // what a request from outside becomes
};

// Builds the application of a run; called on the GUI thread once the toolkit runs.
using ApplicationFactory = std::function<Wired(const StartUp&)>;

// The launcher's window: 1280 × 720 and fixed, frameless, centred, visible, titled `kWindowTitle`.
ui::ProgramSettings launcher_window();

// The window and the loop around one application, with the outside requests as one more source of the loop.
class Session {
public:
    // Needs a QApplication on this thread, with the fonts loaded.
    Session(const ApplicationFactory& make, StartUp start, const ui::ProgramSettings& settings = launcher_window());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ui::Program& program();
    ui::Application& application();
    // Runs the event loop until the application ends it.
    int exec();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The launcher's own application.
Wired launcher_application(const StartUp& start);

// The whole run: the toolkit's application (with widgets: the tray menu is one), the bundled fonts, Qt's own
// messages into the log, one session, its event loop. Returns at once, with success, when a close request came
// before.
Result<Unit, RunError> run(StartUp start, const ApplicationFactory& make = launcher_application);

}  // namespace qm::app
