// The Java runtimes of the game folder: where the runtime of one major version lives, which executable inside it
// to start, and the `java -version` check that tells whether it starts and which major version it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::java {

// The runtime folder of a major version: the game folder's "java", then the version in decimal.
std::filesystem::path local_java_dir(const std::filesystem::path& game_dir, std::uint32_t major);

// The executable to use inside a runtime folder: the platform's launcher names in "bin", then in the folder
// itself, then the same inside each direct sub-folder (one level only). Nothing when the folder is missing,
// cannot be listed or holds none.
std::optional<std::filesystem::path> find_java_executable(const std::filesystem::path& runtime_dir);

// What one `-version` run gave.
struct VersionOutput {
    int status = -1;  // the exit status; -1 when a signal ended it
    std::string out;
    std::string err;
};

// Runs the executable with "-version" and without the variables through which the environment could slip
// options into the JVM. Waits at most `limit` (5 seconds in the product); a child that outlasts it is killed
// and reaped. Nothing when it cannot be started, waiting fails or time runs out (the last two are logged).
std::optional<VersionOutput> run_java_version_command(const std::filesystem::path& exe,
                                                      std::chrono::milliseconds limit = std::chrono::seconds(5));

// The major version in `java -version` output: the first line holding "version" with a quoted version whose
// head reads as a number ("1.8…" is 8). Nothing when no line has one.
std::optional<std::uint32_t> parse_java_major_version(std::string_view text);

// True when the executable starts and its version command exits with status 0.
bool verify_java_executable(const std::filesystem::path& exe);

// True when the executable exits its version command with status 0 and reports the wanted major version, or
// reports none that can be read.
bool verify_java_executable_version(const std::filesystem::path& exe, std::uint32_t major);

}  // namespace qm::java
