// On Linux the desktop's opener is xdg-open, started without a shell; it is reaped by a thread of its own so
// that the caller (the GUI thread) never waits for it.
#include "platform/open_url.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/text.hpp"
#include "platform/process.hpp"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

Result<fs::path, std::string> find_opener() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / "xdg-open";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return err(std::string("xdg-open was not found on PATH"));
}

Result<Unit, std::string> open_with_opener(const std::string& target) {
    auto opener = find_opener();
    if (!opener) return err(opener.error());
    auto child = ChildProcess::spawn({.program = *opener, .args = {target}});
    if (!child) return err(child.error());
    try {
        std::thread([c = *child]() mutable { (void)c.wait(); }).detach();
    } catch (const std::system_error& e) {
        // Nobody would reap the opener: take it back and report the start as failed.
        child->kill();
        (void)child->wait();
        return err(std::string(e.what()));
    }
    return ok();
}

}  // namespace

Result<Unit, std::string> open_url(std::string_view url) {
    const std::string lower = text::to_lower_ascii(url.substr(0, 8));
    const bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    if (!web) return err(std::string("not a web address: ") + std::string(url));
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return err(std::string("the address holds a space or a control character"));
    return open_with_opener(std::string(url));
}

Result<Unit, std::string> open_folder(const fs::path& folder) {
    std::error_code ec;
    if (!folder.is_absolute() || !fs::is_directory(folder, ec))
        return err("not an existing absolute folder: " + folder.string());
    return open_with_opener(folder.lexically_normal().string());
}

}  // namespace qm::platform
