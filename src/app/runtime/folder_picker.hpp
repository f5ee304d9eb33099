// The folder dialog of the settings page. Qt's dialog runs a nested event loop when executed, which the program
// loop must never do: the dialog is opened without one (shown non-modally, with no owner window) on the GUI
// thread, and the calling thread waits for the player's answer, so that the window keeps drawing and handling
// messages meanwhile. Call it from a thread of its own, never from the GUI thread.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

namespace qm::app {

inline constexpr std::string_view kGameFolderDialogTitle = "Выберите папку для файлов QuillMarsh";

// The folder the player chose; none when the dialog was closed without a choice, when no application runs, or
// when `stop` asked the wait to end (the dialog is then closed).
std::optional<std::filesystem::path> pick_folder(std::string_view title, std::stop_token stop);

}  // namespace qm::app
