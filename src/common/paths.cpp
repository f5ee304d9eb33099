#include "common/paths.hpp"

#include <vector>

namespace qm::paths {

namespace fs = std::filesystem;

bool is_safe_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string forward_slashes(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c == '\\') c = '/';
    return out;
}

namespace {

// The components that decide where a path leads: the empty name that a trailing separator leaves and "."
// after the first component change nothing.
std::vector<fs::path> components(const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& part : p) {
        if (part.empty()) continue;
        if (part == "." && !out.empty()) continue;
        out.push_back(part);
    }
    return out;
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

fs::path from_utf8(std::string_view text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string to_utf8(const fs::path& path) {
    auto u8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

}  // namespace qm::paths
