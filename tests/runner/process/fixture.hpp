// A build folder holding the tiny game as its "minecraft.jar", and the launch context that starts it.
#pragma once

#include <string>
#include <vector>

#include "runner/launch_context.hpp"
#include "support/support.hpp"
#include "support/tiny_game.hpp"

namespace qm::test {

struct TinyBuild {
    TempDir root;
    fs::path game_dir = root / "clients" / "tiny";

    TinyBuild() {
        fs::create_directories(game_dir);
        fs::copy_file(tiny_game_jar(), game_dir / "minecraft.jar");
    }

    runner::LaunchContext context(std::vector<std::string> game_args) const {
        runner::LaunchContext c;
        c.java_path = system_java();
        c.game_dir = game_dir;
        c.assets_dir = root / "assets" / "1.20.1";
        c.player_name = "Steve";
        c.player_uuid = "0123456789abcdef0123456789abcdef";
        c.memory_mb = 1024;
        c.manifest.minecraft_version = "1.20.1";
        c.manifest.main_class = "TinyGame";
        c.manifest.client_args = std::move(game_args);
        return c;
    }
};

}  // namespace qm::test
