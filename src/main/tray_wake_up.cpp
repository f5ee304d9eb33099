/*
 * Holds a single process-wide slot for the icon's sender. Registering fills it, a wake-up sends
 * through it and unregistering empties it, all under one mutex because these calls may come from
 * different threads.
 */
#include "main/tray_wake_up.hpp"

#include <mutex>
#include <optional>

#include "common/log.hpp"

namespace qm::tray {

namespace {

const log::Logger log{"quillmarsh_launcher::tray"};

struct Target {
    std::mutex mutex;
    std::optional<TraySender> sender;
    std::uint64_t registration = 0;
    std::uint64_t last_number = 0;
};

Target& target() {
    static Target* t = new Target();  // never destroyed: the wake-up listener's thread may ask while the process ends
    return *t;
}

}  // namespace

std::uint64_t register_wake_up_target(TraySender sender) {
    auto& t = target();
    std::lock_guard lock(t.mutex);
    t.sender.emplace(std::move(sender));
    t.registration = ++t.last_number;
    return t.registration;
}

void unregister_wake_up_target(std::uint64_t registration) {
    std::optional<TraySender> released;  // let go outside the lock
    auto& t = target();
    std::lock_guard lock(t.mutex);
    // Numbers are not reused: if icon 2 has replaced icon 1, a late call with 1 leaves the sender
    // of 2 in place. 0 stands for no registration.
    if (registration == 0 || t.registration != registration) return;
    released.swap(t.sender);
    t.registration = 0;
}

bool wake_up_through_icon() {
    auto& t = target();
    std::lock_guard lock(t.mutex);
    if (!t.sender) return false;
    log.info("Wake-up request from a second instance: opening from the tray");
    (void)t.sender->send(TrayEvent::Open);
    return true;
}

}  // namespace qm::tray
