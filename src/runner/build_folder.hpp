// Fix-ups of the build folder right before each game start: files that an earlier run, or the content
// shipped with the build, can leave in a state that disturbs the game. Every step is best effort.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace qm::runner {

// The splash settings written on the legacy versions (three lines, LF endings).
inline constexpr std::string_view kLegacySplashProperties =
    "# QuillMarsh legacy Forge compatibility config\n"
    "# Disabling Forge SplashProgress prevents OpenGL viewport corruption on modern GPUs\n"
    "enabled=false\n";

// Deletes "authlib-injector.log" of the build folder and the "skins" folder of the assets folder, unpacks a
// gzip-compressed "servers.dat" in place (at most `sync::kMaxServersDatBytes` unpacked), and on a legacy version
// makes sure "config/splash.properties" switches the loading splash off. Both files are replaced through a
// temporary file and a rename, and never written through a link.
void prepare_build_folder(const std::filesystem::path& game_dir, const std::filesystem::path& assets_dir,
                          bool legacy_version);

}  // namespace qm::runner
