// What the Win32 implementation shares: the one place where UTF-8 text becomes UTF-16 for the system and back,
// the system's error texts, owned handles, and handles kept in the `int` slots of the platform's classes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace qm::platform::win32 {

// UTF-8 to UTF-16; invalid sequences become U+FFFD. Every text we hand to a W function goes through here.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// A path as the system takes it: std::filesystem keeps paths in UTF-16 on Windows. (Paths from and to UTF-8
// text go through paths::from_utf8 and paths::to_utf8: the std::string forms of a path use the ANSI code page.)
inline const std::wstring& wide_path(const std::filesystem::path& path) { return path.native(); }

// The system's text for an error code of GetLastError, in UTF-8, without the trailing line break.
std::string system_text(DWORD code);
inline std::string last_error_text() { return system_text(::GetLastError()); }
inline std::error_code last_error_code() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// A kernel handle that is closed when it goes. Both null and INVALID_HANDLE_VALUE mean none.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(h_, nullptr); }
    void reset(HANDLE h = nullptr) {
        if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

// The platform's classes keep their system object in an `int` (a descriptor on POSIX). Kernel handles fit:
// the system keeps only their low 32 bits significant (so that 32- and 64-bit processes can share them), and
// sign-extending them back gives the same handle. -1 stands for none, as it does for a descriptor.
inline int handle_to_int(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return -1;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}
inline HANDLE int_to_handle(int value) {
    return value == -1 ? nullptr : reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value));
}
inline void close_int_handle(int& value) {
    if (value != -1) ::CloseHandle(int_to_handle(value));
    value = -1;
}

// The command line of CreateProcessW for the program and its arguments, each quoted so that the child's
// CommandLineToArgvW (and the C runtime's argument parser) gives back exactly these arguments.
std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args);

// The environment block of CreateProcessW (sorted "NAME=value" strings, each ended by a NUL, then one more):
// ours without the removed names and those that are set (names compared without letter case), then the set ones.
std::wstring environment_block(const std::vector<std::string>& remove,
                               const std::vector<std::pair<std::string, std::string>>& set);

// The security of a file or folder that only this user may open: a protected DACL (nothing inherited from the
// folder above) with one entry for the user's own account, inherited by what a folder holds.
class OwnerOnlySecurity {
public:
    // Fails (false from `valid`) when the user's account cannot be read.
    explicit OwnerOnlySecurity(bool folder);
    bool valid() const { return valid_; }
    SECURITY_ATTRIBUTES* attributes() { return valid_ ? &attributes_ : nullptr; }
    // Narrows an open object (opened with WRITE_DAC) to this security; false with the system's error set.
    bool apply(HANDLE object);

private:
    std::vector<unsigned char> user_;  // the TOKEN_USER record with the account's SID
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool valid_ = false;
};

// Sets errno from a Win32 error, for the interfaces that report through errno.
void set_errno_from(DWORD code);

// What CreateProcessW gets for one child. The standard handles are made inheritable copies for the child, and
// only they reach it (no other inheritable handle of ours). A null handle leaves that stream unset.
struct StartPlan {
    std::filesystem::path program;  // run as given: no search of PATH
    std::vector<std::string> args;
    const std::wstring* environment = nullptr;       // a block of environment_block; none: ours
    const std::filesystem::path* cwd = nullptr;      // none: ours
    HANDLE std_in = nullptr;
    HANDLE std_out = nullptr;
    HANDLE std_err = nullptr;
    DWORD flags = 0;  // creation flags
};
struct Started {
    Handle process;
    Handle thread;
    DWORD id = 0;
};
// Starts the child; the error is the system's text.
struct StartError {
    std::string text;
};
std::variant<Started, StartError> start_process(const StartPlan& plan);

// An anonymous pipe whose writing end a child inherits; the reading end stays ours alone.
struct ChildPipe {
    Handle read;
    Handle write;
};
std::optional<ChildPipe> child_pipe();

// The path of a program of the system folder (System32), such as taskkill.exe.
std::filesystem::path system_program(std::wstring_view file_name);

// A new job object whose last closed handle ends every process in it; none when the system refuses one.
Handle kill_on_close_job();

}  // namespace qm::platform::win32
