// What the Win32 platform tests share: the helper program beside the test program, started through the test
// support (in a job that ends it with the test program), and UTF-8 <-> UTF-16 for checks made straight
// against the system.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.hpp"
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

}  // namespace qm::test
