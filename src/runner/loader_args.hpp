// The mod loader's own launch arguments for builds started through its module-path bootstrap: read from the
// "version.json" of the loader installer shipped in the build's libraries, or a fixed fall-back set.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "runner/launch_context.hpp"

namespace qm::runner {

struct LoaderArguments {
    std::vector<std::string> jvm_args;               // in order, placeholders filled with an empty class path
    std::vector<std::string> game_args;              // likewise
    std::vector<std::filesystem::path> module_path;  // the jars of the loader's module path
};

// The parsed "version.json" at the root of the first installer jar below the libraries folder that has a
// readable one; nothing when none has.
std::optional<json::Value> find_installer_version_json(const std::filesystem::path& libraries_dir);

// The loader's arguments for this start: from the installer's document, else the fall-back set with the
// bootstrap jars of the libraries as module path; always with a "-DlibraryDirectory=" property. Never fails.
LoaderArguments extract_loader_arguments(const LaunchContext& context);

}  // namespace qm::runner
