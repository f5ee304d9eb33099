/*
 * Turns a proxy setting and its bypass list into one proxy and a comma-separated list of hosts.
 * split cuts both strings into views of the caller's text, and proxy_from_settings copies the
 * chosen parts into the result.
 */
#include "platform/system_proxy.hpp"

#include <string_view>
#include <vector>

namespace qm::platform {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The separators are a set of characters: with "; ", the text "a; b" gives a, an empty part that
// is dropped, and b.
std::vector<std::string_view> split(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> parts;
    while (!s.empty()) {
        const auto at = s.find_first_of(separators);
        const auto part = trimmed(s.substr(0, at));
        if (!part.empty()) parts.push_back(part);
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 1);
    }
    return parts;
}

}  // namespace

std::optional<SystemProxy> proxy_from_settings(const std::string& proxy, const std::string& bypass) {
    std::string chosen;
    const auto entries = split(proxy, "; ");
    if (proxy.find('=') == std::string::npos) {
        if (!entries.empty()) chosen = std::string(entries.front());
    } else {
        // From "http=a:80;https=b:443" the result is b:443; from "http=a:80" alone it is a:80,
        // taken after the loop. For a repeated scheme the first non-empty address counts.
        std::string http;
        for (auto entry : entries) {
            const auto eq = entry.find('=');
            if (eq == std::string_view::npos) continue;
            const auto scheme = entry.substr(0, eq);
            const auto address = trimmed(entry.substr(eq + 1));
            if (scheme == "https" && chosen.empty()) chosen = std::string(address);
            if (scheme == "http" && http.empty()) http = std::string(address);
        }
        if (chosen.empty()) chosen = http;
    }
    if (chosen.empty()) return std::nullopt;
    SystemProxy out{chosen, {}};
    for (auto host : split(bypass, "; \t")) {
        if (host == "<local>") continue;
        if (!out.no_proxy.empty()) out.no_proxy += ',';
        out.no_proxy += host;
    }
    return out;
}

}  // namespace qm::platform
