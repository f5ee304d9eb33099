/*
 * Derives every path a self-update works with from the executable's own path, and wraps the
 * presence check, deletion and launch so that failures of those system calls come back as return
 * values.
 */
#include "updater/files.hpp"

#include "common/paths.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace qm::updater {

namespace fs = std::filesystem;

namespace {

fs::path with_extension(const fs::path& p, std::string_view extension) {
    fs::path out = p;
    // Only the last extension is swapped, and the dot is added when missing: "app.exe" with "bak"
    // gives "app.bak", and so does plain "app".
    out.replace_extension(paths::from_utf8(extension));
    return out;
}

}  // namespace

UpdateFiles update_files(const fs::path& executable) {
    return {executable, with_extension(executable, platform::update_candidate_extension()),
            with_extension(executable, "bak"), with_extension(executable, "update_in_progress")};
}

fs::path marker_temporary(const UpdateFiles& files) {
    fs::path out = files.marker;
    // Appended to the whole name, since replacing the extension would lose "update_in_progress".
    out += ".tmp";
    return out;
}

const std::optional<fs::path>& running_executable() {
    // A failed lookup is kept as well: later calls return the same empty value.
    static const std::optional<fs::path> path = platform::executable_path();
    return path;
}

std::optional<UpdateFiles> running_update_files() {
    const auto& exe = running_executable();
    if (!exe) return std::nullopt;
    return update_files(*exe);
}

bool is_present(const fs::path& path) {
    std::error_code ec;
    // Links are not followed, so a dangling link still counts as present.
    auto st = fs::symlink_status(path, ec);
    return !ec && fs::exists(st);
}

bool remove_file(const fs::path& path) {
    std::error_code ec;
    // Also false when there was nothing to delete.
    return fs::remove(path, ec) && !ec;
}

Result<Unit, std::string> start_detached(const fs::path& executable, std::string_view option) {
    platform::ProcessOptions o;
    o.program = executable;
    o.args = {std::string(option)};
    if (executable.has_parent_path()) o.cwd = executable.parent_path();
    o.own_process_group = true;
    auto child = platform::ChildProcess::spawn(o);
    if (!child) return err(std::move(child).error());
    return ok();
}

}  // namespace qm::updater
