// Fixtures of the command-line tests: jars written with libzip, a build folder in a temporary game folder,
// and the log lines of a test.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runner/launch_context.hpp"
#include "support/support.hpp"
#include "support/gzip.hpp"
#include "support/log_capture.hpp"

namespace qm::cmdline_test {

namespace fs = std::filesystem;

// Writes a ZIP archive with the given entries (name, content), creating the parent folders.
void write_jar(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries);

using test::gzip;

// A game folder in a temporary folder with one build "srv" of the given game version.
struct Build {
    test::TempDir root;
    fs::path game_dir() const { return root / "clients" / "srv"; }
    fs::path assets_dir() const { return root / "assets" / "1.20.1"; }  // of the default version
    fs::path libraries() const { return game_dir() / "libraries"; }
    fs::path natives() const { return game_dir() / "natives"; }

    // A context with a fixed player, the Java runtime under the game folder and the default main class.
    runner::LaunchContext context(std::string minecraft_version = "1.20.1") const;
    // Writes a file below the build folder.
    void file(const fs::path& relative, std::string_view bytes = "x") const;
};

// The records logged while it lives.
using test::LogCapture;

}  // namespace qm::cmdline_test
