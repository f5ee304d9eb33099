// The message box a later start shows when the running launcher could not be reached: the user is asked to
// bring up the window that is already open. It runs before any window of this process exists, as a dialog of
// its own with a modal loop of its own.
#pragma once

#include <memory>
#include <string_view>

class QMessageBox;

namespace qm::app {

// The box: no owner window, one OK button, the information icon, caption "QuillMarsh Launcher", the text.
// Needs a QApplication.
std::unique_ptr<QMessageBox> notice_box(std::string_view text);

// Shows the box in a QApplication of its own and returns when it is closed. Shows nothing where no user could
// see or close it: no display, or a platform without a screen (offscreen, minimal).
void show_notice(std::string_view text);

}  // namespace qm::app
