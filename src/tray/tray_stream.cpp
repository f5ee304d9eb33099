#include "tray/tray_stream.hpp"

#include <memory>
#include <thread>

namespace qm::tray {

ui::Subscription event_source(std::string key, TraySender sender, std::function<ui::Message(TrayEvent)> to_message) {
    return ui::Subscription::external(
        std::move(key), [sender = std::move(sender), to_message = std::move(to_message)](ui::Sink sink) {
            // The reader holds a receiver only: a sender of its own would keep the stream from ever ending.
            auto reader = std::make_shared<std::jthread>(
                [receiver = sender.subscribe(), to_message, sink](std::stop_token stop) mutable {
                    while (auto event = receiver.next(stop)) sink(to_message(*event));
                });
            return std::function<void()>([reader] {
                reader->request_stop();
                reader->join();
            });
        });
}

}  // namespace qm::tray
