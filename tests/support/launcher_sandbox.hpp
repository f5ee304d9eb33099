// The real launcher started in folders of a test's own, as a player's first start on a display of the test:
// one folder holds its HOME, its data folder (through APPDATA), every XDG folder it reads and its runtime folder
// (where the single-instance guard lives, so that tests never see each other's instances), and no session bus
// is reachable unless the test brings its own. The launcher is the program that the test names.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/support.hpp"

namespace qm::test {

class LauncherSandbox {
public:
    using Env = std::map<std::string, std::optional<std::string>>;

    // What the launcher prints once it runs as the one instance and answers later starts.
    static constexpr const char* kReady = "Listening for wake-ups of later starts";
    // A back end on a loopback port that refuses: a launcher with it in its settings talks to no other host.
    static constexpr const char* kRefusingBackEnd = "https://127.0.0.1:1/api";

    struct Options {
        std::string display;                 // the X display the window goes to (":99")
        std::optional<std::string> api_url;  // the back end's address from the environment; none: unset
        // The test's own session bus is kept (a keyring of its own, see with_keyring.sh). Otherwise none is
        // reachable: with a display, a keyring lookup would start one, and a keyring daemon, beside the launcher,
        // and hold its loop for seconds at each reconnect while the back end refuses.
        bool session_bus = false;
        // Where the folders go; a temporary folder of the sandbox's own when none.
        std::optional<fs::path> folder;
    };

    explicit LauncherSandbox(Options options);
    LauncherSandbox(const LauncherSandbox&) = delete;
    LauncherSandbox& operator=(const LauncherSandbox&) = delete;

    const fs::path& folder() const { return folder_; }
    fs::path appdata() const { return folder_ / "appdata"; }
    fs::path data() const { return appdata() / ".quillmarsh"; }  // the launcher's data folder
    fs::path data_home() const { return folder_ / "data"; }  // XDG_DATA_HOME: the avatar cache
    fs::path runtime() const { return folder_ / "run"; }
    fs::path log_file() const { return data() / "logs" / "launcher.log"; }

    // Writes the settings file of a first start into the data folder: the defaults, with `api_base_url` as the
    // back end when given. The address from the environment counts only when a settings file exists already.
    bool write_settings(std::optional<std::string> api_base_url = std::nullopt) const;

    // The launcher's environment on top of the test's.
    Env environment() const;
    // Starts `command` (the launcher executable and its arguments, or a command that starts it) in that
    // environment, with `extra` on top.
    std::unique_ptr<Process> start(std::vector<std::string> command, const Env& extra = {}) const;
    // Waits until the started launcher runs as the one instance.
    static bool wait_until_ready(Process& launcher, std::chrono::milliseconds timeout);
    // What the launcher said and logged, for a start that went wrong.
    std::string report(Process& launcher) const;

private:
    Options options_;
    std::optional<TempDir> own_;
    fs::path folder_;
};

}  // namespace qm::test
