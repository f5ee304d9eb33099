/*
 * Turns one folder into everything a launcher process sees, and starts processes in it. The
 * constructor creates the home and runtime folders, write_settings adds a settings file if called,
 * and start lays the caller's variables over environment(). Since the paths all derive from
 * folder_, the variables, the settings and the log that report reads agree.
 */
#include "support/launcher_sandbox.hpp"

#include "main/config.hpp"

namespace qm::test {

LauncherSandbox::LauncherSandbox(Options options) : options_(std::move(options)) {
    if (options_.folder) {
        folder_ = *options_.folder;
    } else {
        // The temporary folder is a member, so it lasts as long as the sandbox; a folder given by
        // the caller is not held here.
        own_.emplace();
        folder_ = own_->path();
    }
    fs::create_directories(folder_ / "home");
    // The single-instance guard takes the runtime folder only when nobody but the user may enter it.
    fs::create_directories(runtime());
    // Replacing the mode covers both a new folder, which gets its mode from the umask, and one
    // that already existed.
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
}

bool LauncherSandbox::write_settings(std::optional<std::string> api_base_url) const {
    auto settings = config::LauncherConfig::defaults_in(data());
    if (api_base_url) settings.api_base_url = *api_base_url;
    // A failed save is reported only as false; nothing is thrown here for it.
    return bool(settings.save_to(data() / "config.toml"));
}

LauncherSandbox::Env LauncherSandbox::environment() const {
    Env env = {{"DISPLAY", options_.display},
               {"QT_QPA_PLATFORM", "xcb"},
               {"WAYLAND_DISPLAY", std::nullopt},
               {"HOME", (folder_ / "home").string()},
               {"APPDATA", appdata().string()},
               {"USERPROFILE", std::nullopt},
               {"XDG_CONFIG_HOME", (folder_ / "config").string()},
               {"XDG_DATA_HOME", data_home().string()},
               {"XDG_CACHE_HOME", (folder_ / "cache").string()},
               {"XDG_RUNTIME_DIR", runtime().string()},
               {config::kApiUrlVariable, options_.api_url},
               {"SPDLOG_LEVEL", std::nullopt}};
    // An address where the sandbox puts no socket makes connecting fail, whereas an unset variable
    // would let a D-Bus library look for a bus elsewhere.
    if (!options_.session_bus) env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder_ / "no-bus").string();
    return env;
}

std::unique_ptr<Process> LauncherSandbox::start(std::vector<std::string> command, const Env& extra) const {
    Env env = environment();
    // Assignment lets `extra` win over the sandbox's own values, even to unset one with nullopt.
    for (const auto& [name, value] : extra) env[name] = value;
    return std::make_unique<Process>(Process::Options{.args = std::move(command), .env = std::move(env)});
}

bool LauncherSandbox::wait_until_ready(Process& launcher, std::chrono::milliseconds timeout) {
    return launcher.wait_for_output(kReady, timeout, false);
}

std::string LauncherSandbox::report(Process& launcher) const {
    return std::string(launcher.running() ? "still running" : "ended") + "\nstdout:\n" + launcher.out() +
           "\nstderr:\n" + launcher.err() + "\nlog:\n" + read_file(log_file());
}

}  // namespace qm::test
