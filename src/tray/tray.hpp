// The notification-area icon while a game runs: the icon with its tooltip and its menu, whose clicks and
// choices become `TrayEvent`s on the application's broadcast channel. On Windows the icon has a thread and a
// hidden window of its own; Qt's tray icon must live on the GUI thread, so here `start` and the destruction run
// on the GUI thread and the icon's signals arrive through the GUI event loop. A later start of the launcher does
// not go through the icon here: its wake-up reaches the application as a request from outside (app/run.hpp),
// which the application answers as it answers "Открыть лаунчер".
#pragma once

#include <memory>
#include <string>

#include "common/result.hpp"
#include "tray/tray_event.hpp"
#include "ui/handles.hpp"

namespace qm::tray {

class TrayHandle {
public:
    // Shows `picture` as the icon; `sender` is the caller's own copy, kept until the icon goes. Call on the GUI
    // thread of a running QApplication. Fails with the user's text when there is no application on this thread
    // (the window cannot be made), no notification area to put the icon in, or no picture to show.
    static Result<TrayHandle, std::string> start(TraySender sender, const ui::ImageHandle& picture);

    TrayHandle(TrayHandle&& other) noexcept;
    TrayHandle& operator=(TrayHandle&& other) noexcept;
    TrayHandle(const TrayHandle&) = delete;
    TrayHandle& operator=(const TrayHandle&) = delete;
    // Removes the icon at once and lets go of its sender; on the GUI thread.
    ~TrayHandle();

    struct State;

private:
    explicit TrayHandle(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qm::tray
