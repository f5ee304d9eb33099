#include "app/run.hpp"

#include <condition_variable>
#include <mutex>

#include "common/log.hpp"
#include "main/tray_wake_up.hpp"

namespace qm::app {

namespace {

const log::Logger log{"quillmarsh_launcher::app"};

struct CloseLatch {
    std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;
};

CloseLatch& latch() {
    static CloseLatch* l = new CloseLatch();  // never destroyed: signals may arrive while the process ends
    return *l;
}

}  // namespace

Result<Unit, RunError> run() {
    auto& l = latch();
    std::unique_lock lock(l.mutex);
    l.changed.wait(lock, [&] { return l.requested; });
    log.info("Close request received, shutting down");
    return ok();
}

void request_close() {
    auto& l = latch();
    {
        std::lock_guard lock(l.mutex);
        l.requested = true;
    }
    l.changed.notify_all();
}

void wake_up() {
    // While the notification-area icon exists the wake-up opens the launcher from it, as a click on the icon would.
    if (tray::wake_up_through_icon()) return;
    // With no window yet there is nothing to raise; the request is only recorded.
    log.info("Wake-up request from a second instance");
}

}  // namespace qm::app
