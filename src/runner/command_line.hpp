// The Java command line of one game start: heap and network properties, the native-library paths, the
// authentication agent, the mod loader's arguments, the build manifest's JVM arguments after their filter,
// the class path, the main class and the game arguments with their automatic additions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runner/launch_context.hpp"

namespace qm::runner {

struct CommandLine {
    std::filesystem::path java_path;     // the executable
    std::vector<std::string> arguments;  // everything after the executable, one element per argument
    std::string main_class;              // as it stands in `arguments` (what the start is logged with)
};

// Builds the command line for the context. On the way it extracts the natives and makes the fix-ups of the
// build folder, as the start needs both. Never fails: every gap makes a shorter command line. The arguments
// hold the access token only where the manifest's or the loader's arguments ask for "${auth_access_token}";
// the command line must therefore not be logged whole (see `masked_arguments`).
CommandLine build_command_line(const LaunchContext& context);

// The two game versions started through the launch wrapper with their old loader: "1.7.10" and "1.12.2".
bool is_legacy_version(std::string_view minecraft_version);

// A copy of the arguments fit for a debug record: every occurrence of the secret is masked.
std::vector<std::string> masked_arguments(const std::vector<std::string>& arguments, std::string_view secret);

}  // namespace qm::runner
