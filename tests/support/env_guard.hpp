// Environment variables changed for one test and put back afterwards: each is set to a value or removed.
#pragma once

#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#endif

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

// Applies a set of changes to the process environment on construction and undoes them on
// destruction. The constructor notes each variable's present value before changing it, and the
// destructor puts the noted values back. An empty optional means "not set" both in the map given
// and in the saved list, so one apply function serves both directions.
class EnvGuard {
public:
    explicit EnvGuard(const std::map<std::string, std::optional<std::string>>& vars) {
        for (const auto& [name, value] : vars) {
            saved_.emplace_back(name, current(name));
            apply(name, value);
        }
    }
    ~EnvGuard() {
        // Undone backwards because Windows ignores case in names: "PATH" and "Path" are two map
        // keys but one variable, and the value saved first is the original.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
    }
    // A copy would restore the same variables a second time, at its own end.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
#ifdef _WIN32
    // The launcher reads the environment through the system (UTF-16), not the C runtime's narrow copy.
    static std::wstring wide(const std::string& s) {
        // UTF-16 never needs more units than UTF-8 has bytes.
        std::wstring w(s.size() + 1, L'\0');
        w.resize(static_cast<std::size_t>(
            std::max(0, ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size())))));
        return w;
    }
    static std::optional<std::string> current(const std::string& name) {
        wchar_t buffer[32767];
        const DWORD n = ::GetEnvironmentVariableW(wide(name).c_str(), buffer, 32767);
        // Zero is also the length of a variable set to nothing, so the error code marks the absent
        // one.
        if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        // A UTF-16 unit takes at most three UTF-8 bytes: 5 units get 16 bytes.
        std::string out(static_cast<std::size_t>(n) * 3 + 1, '\0');
        out.resize(static_cast<std::size_t>(std::max(0, ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), out.data(),
                                                                               static_cast<int>(out.size()), nullptr, nullptr))));
        return out;
    }
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
    }
#else
    static std::optional<std::string> current(const std::string& name) {
        const char* old = ::getenv(name.c_str());
        // Copied at once, since a later setenv may invalidate the pointer from getenv.
        return old ? std::optional<std::string>(old) : std::nullopt;
    }
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
#endif
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qm::test
