// Starts the tiny game of a prepared build folder the way the launcher does, prints "GAME <pid>" and then
// waits to be killed. Arguments: the Java executable, the build folder, then the game's own arguments.
#include <chrono>
#include <cstdio>
#include <thread>

#include "runner/process_start.hpp"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    qm::runner::LaunchContext context;
    context.java_path = argv[1];
    context.game_dir = argv[2];
    context.assets_dir = context.game_dir / "assets";
    context.memory_mb = 1024;
    context.manifest.main_class = "TinyGame";
    for (int i = 3; i < argc; ++i) context.manifest.client_args.emplace_back(argv[i]);
    auto game = qm::runner::spawn_minecraft_process(context, std::nullopt);
    if (!game) {
        std::fprintf(stderr, "start failed: %s\n", game.error().c_str());
        return 1;
    }
    std::printf("GAME %u\n", game->pid);
    std::fflush(stdout);
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}
