// What one game start needs: the input of the command-line assembly and of the process start, built by the
// launch pipeline right before the game starts and only read from then on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sync/manifest.hpp"

namespace qm::runner {

struct LaunchContext {
    std::filesystem::path java_path;   // the Java executable; its parent folder is the Java folder
    std::filesystem::path game_dir;    // the build folder: <game folder>/clients/<server slug>
    std::filesystem::path assets_dir;  // <game folder>/assets/<game version>
    std::string player_name;
    std::string player_uuid;
    std::string access_token;          // a secret: it reaches only the arguments that ask for it, never a log
    sync::ClientManifest manifest;
    std::string api_base_url;
    std::uint16_t memory_mb = 0;       // the maximum Java heap in MB
};

}  // namespace qm::runner
