// Starts the tiny game of a prepared build folder the way the launcher does, prints "GAME <pid>" and then
// waits to be killed. Arguments: the Java executable, the build folder, then the game's own arguments.
#include <chrono>
#include <cstdio>
#include <thread>

#include <string>
#include <vector>

#include "common/paths.hpp"
#include "runner/process_start.hpp"
#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/win32_support.hpp"
#endif

namespace {

// The arguments as UTF-8: on Windows the narrow ones are in the ANSI code page, so the wide ones are read.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argv;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(qm::platform::win32::narrow(wide[i]));
    ::LocalFree(wide);
    (void)argc;
    return out;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = arguments(argc, argv);
    if (args.size() < 3) return 2;
    qm::runner::LaunchContext context;
    context.java_path = qm::paths::from_utf8(args[1]);
    context.game_dir = qm::paths::from_utf8(args[2]);
    context.assets_dir = context.game_dir / "assets";
    context.memory_mb = 1024;
    context.manifest.main_class = "TinyGame";
    for (std::size_t i = 3; i < args.size(); ++i) context.manifest.client_args.push_back(args[i]);
    auto game = qm::runner::spawn_minecraft_process(context, std::nullopt);
    if (!game) {
        std::fprintf(stderr, "start failed: %s\n", game.error().c_str());
        return 1;
    }
    std::printf("GAME %u\n", game->pid);
    std::fflush(stdout);
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}
