/*
 * Splits a foreign path at either slash, checks the components one by one and rebuilds it from the
 * accepted ones, so a single bad component refuses the whole path.
 */
#include "sync/relative_path.hpp"

#include <fmt/format.h>

#include <string>

#include "common/log.hpp"
#include "common/paths.hpp"

namespace qm::sync {
namespace {

const log::Logger log{"quillmarsh_launcher::sync"};

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::optional<std::filesystem::path> safe_relative_path(std::string_view relative) {
    if (relative.empty() || is_separator(relative.front())) return std::nullopt;
    std::filesystem::path out;
    std::size_t start = 0;
    // With `<=` a trailing separator still yields a last, empty component: for "a/" `start`
    // becomes 2, the size, and the empty text goes to the check.
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_separator(relative[end])) ++end;
        auto component = relative.substr(start, end - start);
        if (!paths::is_safe_component(component)) return std::nullopt;
        out /= paths::from_utf8(component);
        start = end + 1;
    }
    return out;
}

std::optional<std::filesystem::path> accept_relative_path(std::string_view relative, std::string_view origin) {
    auto path = safe_relative_path(relative);
    if (!path) log.warn(fmt::format("Небезопасный путь '{}' ({}) пропущен", relative, origin));
    return path;
}

}  // namespace qm::sync
