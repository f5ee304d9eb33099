// What the two ways of starting a child share on POSIX (the helper processes and the game): the system's error
// text, descriptor closing, the child's environment, argument vectors and the reading of a wait status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/process.hpp"

extern char** environ;

namespace qm::platform::posix {

inline std::string system_text(int code) { return std::system_category().message(code); }

inline void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Our environment without the removed variables and those that are set, then the set ones.
inline std::vector<std::string> child_environment(const std::vector<std::string>& remove,
                                                  const std::vector<std::pair<std::string, std::string>>& set) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto name = entry.substr(0, entry.find('='));
        bool removed = std::find(remove.begin(), remove.end(), name) != remove.end();
        bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& kv) { return kv.first == name; });
        if (!removed && !replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

// The null-terminated pointer array of exec over the strings (which must outlive it).
inline std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    p.reserve(strings.size() + 1);
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

inline ProcessExit exit_of(int status) {
    if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
    return {WEXITSTATUS(status), 0};
}

}  // namespace qm::platform::posix
