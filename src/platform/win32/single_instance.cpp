// One launcher per user on Windows: the named mutex "Local\QuillMarshLauncher_SingleInstanceMutex" (one per
// logon session), and the wake-up through the notification-area window: the running instance keeps a hidden
// window of the class "QuillMarshTrayWindow", and a second start finds it by that class and posts it 0x8002.
#include "platform/single_instance.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "platform/signals.hpp"
#include "platform/win32/tray_window.hpp"
#include "platform/win32/win32_support.hpp"

namespace qm::platform {

namespace {

using win32::Handle;
using win32::kTrayWindowClass;
using win32::kWakeUpMessage;

constexpr const wchar_t* kMutexName = L"Local\\QuillMarshLauncher_SingleInstanceMutex";

}  // namespace

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_), folder_(std::move(other.folder_)) {
    other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        win32::close_int_handle(fd_);
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::move(other.folder_);
    }
    return *this;
}

// Closing the only handle releases the mutex; the system closes it when the process ends in any way.
InstanceLock::~InstanceLock() { win32::close_int_handle(fd_); }

Result<InstanceLock, InstanceLockError> acquire_instance_lock() {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kMutexName);
    if (mutex == nullptr)
        return err(InstanceLockError{InstanceLockErrorKind::Unavailable, win32::last_error_text()});
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return err(InstanceLockError{InstanceLockErrorKind::AlreadyHeld, "Local\\QuillMarshLauncher_SingleInstanceMutex"});
    }
    return InstanceLock(win32::handle_to_int(mutex), std::filesystem::path());
}

struct WakeUpListener::State {
    std::function<void()> on_wake;
    std::thread thread;
    std::atomic<HWND> window{nullptr};

    ~State() {
        if (thread.joinable()) {
            if (HWND w = window.load()) ::PostMessageW(w, WM_CLOSE, 0, 0);
            thread.join();
        }
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
            case kWakeUpMessage:
                if (state) state->on_wake();
                return 0;
            case WM_QUERYENDSESSION:
                // The session ends: the launcher closes as for a termination request, and lets it end.
                request_close_from_window();
                return TRUE;
            case WM_CLOSE:
                // From our own listener's end (posted by the destructor) the window goes; from outside (such as
                // "taskkill" without "/F") it is a request to close the launcher.
                if (state && state->closing.load()) {
                    ::DestroyWindow(window);
                } else {
                    request_close_from_window();
                }
                return 0;
            case WM_DESTROY:
                ::PostQuitMessage(0);
                return 0;
            default:
                return ::DefWindowProcW(window, message, wparam, lparam);
        }
    }

    std::atomic<bool> closing{false};

    void run(std::promise<std::string>& ready) {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = &State::procedure;
        wc.hInstance = instance;
        wc.lpszClassName = kTrayWindowClass;
        if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            ready.set_value("RegisterClassW: " + win32::last_error_text());
            return;
        }
        HWND w = ::CreateWindowExW(0, kTrayWindowClass, win32::kTrayWindowTitle, 0, 0, 0, 0, 0, nullptr, nullptr,
                                   instance, nullptr);
        if (!w) {
            ready.set_value("CreateWindowExW: " + win32::last_error_text());
            ::UnregisterClassW(kTrayWindowClass, instance);
            return;
        }
        ::SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        window.store(w);
        ready.set_value({});
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        window.store(nullptr);
        ::UnregisterClassW(kTrayWindowClass, instance);
    }
};

WakeUpListener::WakeUpListener(std::unique_ptr<State> state) : state_(std::move(state)) {}
WakeUpListener::WakeUpListener(WakeUpListener&&) noexcept = default;
WakeUpListener& WakeUpListener::operator=(WakeUpListener&&) noexcept = default;
WakeUpListener::~WakeUpListener() {
    if (state_) state_->closing.store(true);
}

Result<WakeUpListener, std::string> WakeUpListener::start(const InstanceLock&, std::function<void()> on_wake) {
    auto state = std::make_unique<State>();
    state->on_wake = std::move(on_wake);
    std::promise<std::string> ready;
    auto answer = ready.get_future();
    State* raw = state.get();
    try {
        state->thread = std::thread([raw, &ready] { raw->run(ready); });
    } catch (const std::system_error& e) {
        return err(std::string(e.what()));
    }
    if (auto failed = answer.get(); !failed.empty()) {
        state->thread.join();
        return err(failed);
    }
    return WakeUpListener(std::move(state));
}

bool request_wake_up() {
    if (HWND tray = ::FindWindowW(kTrayWindowClass, nullptr)) {
        if (::PostMessageW(tray, kWakeUpMessage, 0, 0)) return true;
    }
    // No listener (the running instance is starting or ending): show its main window when there is one.
    HWND main = ::FindWindowW(nullptr, win32::kMainWindowTitle);
    if (!main) return false;
    ::ShowWindow(main, ::IsIconic(main) ? SW_RESTORE : SW_SHOW);
    // A tap of Alt lets this process hand the foreground to another one.
    ::keybd_event(VK_MENU, 0, 0, 0);
    ::keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    ::SetForegroundWindow(main);
    ::BringWindowToTop(main);
    return true;
}

}  // namespace qm::platform
