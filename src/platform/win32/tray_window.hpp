// The launcher's notification-area window: a hidden top-level window of a class of its own, which a second
// start of the launcher finds by that class to wake the running one. The tray icon, when there is one, sends
// its mouse messages to the same window.
#pragma once

#include <windows.h>

namespace qm::platform::win32 {

inline constexpr const wchar_t* kTrayWindowClass = L"QuillMarshTrayWindow";
inline constexpr const wchar_t* kTrayWindowTitle = L"QuillMarsh Launcher Tray";
// The icon's callback message (the mouse message stands in the low 32 bits of lParam).
inline constexpr UINT kTrayIconMessage = 0x8001;
// The wake-up that a second start posts (both parameters 0).
inline constexpr UINT kWakeUpMessage = 0x8002;
// The title of the launcher's main window, which a second start shows when it finds no tray window.
inline constexpr const wchar_t* kMainWindowTitle = L"QuillMarsh Launcher";

}  // namespace qm::platform::win32
