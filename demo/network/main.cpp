// The local demo network of the launcher: the back end and the object store on loopback, with three servers,
// their builds and the news, made on the first run into the demo folder and kept for later runs.
//
//   qm-demo-network --folder DIR [--refresh-delay-ms N] [--launch PROGRAM [ARGS...]]
//
// With --launch it starts the launcher against the network (its data in DIR, its settings written before the
// first start with debug mode on) and ends when the launcher ends; without, it serves until it is asked to end
// (SIGINT, SIGTERM). Its peers end with it however it ends.
#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/config.hpp"
#include "network.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "support/support.hpp"

namespace fs = std::filesystem;
using namespace qm;

namespace {

struct Arguments {
    fs::path folder;
    std::chrono::milliseconds refresh_delay{0};
    std::optional<fs::path> launch;
    std::vector<std::string> launch_args;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) {
            a.folder = fs::absolute(argv[++i]);
        } else if (arg == "--refresh-delay-ms" && i + 1 < argc) {
            const std::string v = argv[++i];
            long ms = 0;
            if (std::from_chars(v.data(), v.data() + v.size(), ms).ec != std::errc{} || ms < 0) return std::nullopt;
            a.refresh_delay = std::chrono::milliseconds(ms);
        } else if (arg == "--launch" && i + 1 < argc) {
            a.launch = fs::absolute(argv[++i]);
            for (++i; i < argc; ++i) a.launch_args.emplace_back(argv[i]);
        } else {
            return std::nullopt;
        }
    }
    if (a.folder.empty()) return std::nullopt;
    return a;
}

// The launcher's environment inside the demo folder: its data folder ($APPDATA/.quillmarsh) and the XDG data
// folder (the avatar cache) are the demo's, everything else stays the user's.
std::vector<std::pair<std::string, std::string>> launcher_environment(const fs::path& folder, const std::string& api) {
    return {{"APPDATA", (folder / "appdata").string()},
            {"XDG_DATA_HOME", (folder / "data").string()},
            {config::kApiUrlVariable, api}};
}

// The settings file before the very first start, so that the back-end override counts (it does only when the
// file exists) and debug mode shows the game's output. A file that is there is the player's and stays.
bool write_first_settings(const fs::path& folder) {
    const fs::path data_dir = folder / "appdata" / ".quillmarsh";
    const fs::path file = data_dir / "config.toml";
    if (fs::exists(file)) return true;
    auto settings = config::LauncherConfig::defaults_in(data_dir);
    settings.debug_mode = true;
    settings.memory_mb = 2048;
    auto saved = settings.save_to(file);
    if (!saved) std::cerr << "qm-demo-network: could not write " << file << ": " << saved.error().text() << "\n";
    return bool(saved);
}

std::atomic<bool> g_stop{false};
// How long the launcher has to close after the network passed a termination signal on.
constexpr std::chrono::seconds kCloseGrace{10};

}  // namespace

int main(int argc, char** argv) {
    auto args = parse(argc, argv);
    if (!args) {
        std::cerr << "usage: qm-demo-network --folder DIR [--refresh-delay-ms N] [--launch PROGRAM [ARGS...]]\n";
        return 2;
    }
    platform::on_termination_signals([] { g_stop = true; });
    try {
        const fs::path network = args->folder / "network";
        const fs::path stamp_file = network / "stamp";
        const std::string stamp = demo::inputs_stamp();
        auto store_options = demo::store_options();
        store_options.directory = network / "store";
        const bool fresh = !fs::exists(network / "store.seeded") || !fs::exists(stamp_file) ||
                           test::read_file(stamp_file) != stamp;
        if (fresh) {
            std::cout << "Making the demo network in " << network.string() << " (once; about a minute)..." << std::endl;
            fs::remove_all(network);
            demo::draw_pictures(network / "pictures");
            store_options.objects = demo::store_objects();
        }
        test::S3Peer store(store_options);
        if (!store.failure().empty()) {
            std::cerr << "qm-demo-network: the object store did not start: " << store.failure() << "\n";
            return 1;
        }
        if (fresh) test::write_file(stamp_file, stamp);

        test::HttpsServer back_end;
        back_end.set_routes(demo::back_end_routes(
            {back_end.base_url(), store.base_url(), network / "pictures", args->refresh_delay}));
        const std::string api = back_end.url("/api");
        if (!write_first_settings(args->folder)) return 1;

        std::cout << "Demo network ready.\n"
                  << "  account:  " << demo::kAccount << "\n"
                  << "  password: " << demo::kPassword << "\n"
                  << "  folder:   " << args->folder.string() << "\n"
                  << "  back end: " << api << "\n"
                  << "  store:    " << store.base_url() << std::endl;

        if (!args->launch) {
            while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return 0;
        }
        platform::ProcessOptions launcher;
        launcher.program = *args->launch;
        launcher.args = args->launch_args;
        launcher.set_env = launcher_environment(args->folder, api);
        auto child = platform::ChildProcess::spawn(launcher);
        if (!child) {
            std::cerr << "qm-demo-network: could not start " << args->launch->string() << ": " << child.error() << "\n";
            return 1;
        }
        // Ctrl+C reaches the launcher too (one foreground group) and it closes; the network waits for it, then ends.
        // A termination signal sent to the network alone is passed on, so the launcher closes as well instead of
        // staying without its back end; one that does not close within the grace time is killed.
        std::optional<platform::ProcessExit> ended;
        std::optional<std::chrono::steady_clock::time_point> asked;
        while (!(ended = child->try_wait())) {
            if (g_stop && !asked) {
                child->terminate();
                asked = std::chrono::steady_clock::now();
            }
            if (asked && std::chrono::steady_clock::now() - *asked > kCloseGrace) child->kill();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ended->signal ? 128 + ended->signal : ended->code;
    } catch (const std::exception& e) {
        std::cerr << "qm-demo-network: " << e.what() << "\n";
        return 1;
    }
}
