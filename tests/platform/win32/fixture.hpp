// What the Win32 platform tests share: the helper program beside the test program, started through the test
// support (in a job that ends it with the test program), UTF-8 <-> UTF-16 for checks made straight against the
// system, and a watch on the processes that a test starts otherwise.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.hpp"
#include "platform/process.hpp"
#include "support/support.hpp"

namespace qm::test {

inline std::filesystem::path probe_program() {
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / QM_PROBE;
}

inline std::string utf8(const std::filesystem::path& p) { return paths::to_utf8(p); }

// The helper in one of its modes.
inline Process::Options probe(std::vector<std::string> args) {
    args.insert(args.begin(), utf8(probe_program()));
    return {.args = std::move(args)};
}

inline std::wstring wide(const std::string& s) { return paths::from_utf8(s).native(); }

// The first line of a child's pipe, without its end; what came so far when the pipe ended first.
inline std::string first_line(platform::OutputPipe& pipe) {
    std::string text;
    char c;
    for (;;) {
        auto got = pipe.read(&c, 1);
        if (!got || *got == 0 || c == '\n') return text;
        text += c;
    }
}

// Whether the process has ended within a failure guard's time: generous, since a loaded machine is slow and only
// a process that would never end should miss it.
inline bool ends_soon(HANDLE process) {
    return process == nullptr || ::WaitForSingleObject(process, 120000) == WAIT_OBJECT_0;
}

// A process that a test started or that its programs did, by its id: its handle to see it end, and the process
// ended as the test ends when it still runs, passed or failed. No handle when it had ended already.
struct Watched {
    HANDLE handle;
    explicit Watched(long pid)
        : handle(pid > 0 ? ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)) : nullptr) {}
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    ~Watched() {
        if (!handle) return;
        ::TerminateProcess(handle, 1);
        ::WaitForSingleObject(handle, 30000);
        ::CloseHandle(handle);
    }
};

}  // namespace qm::test
