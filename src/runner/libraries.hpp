// The build's libraries folder as the launch reads it: the walks over its jars and the rule that keeps one
// version of each library artifact (the newest) on the class path.
#pragma once

#include <compare>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::runner {

// Every jar below the folder, at any depth (extension "jar" in any letter case). Entries are visited in
// name order and depth first, so the result does not depend on the order the file system lists them in.
// A folder that cannot be read contributes nothing; a link back into a folder being walked is not followed.
std::vector<std::filesystem::path> collect_jar_files(const std::filesystem::path& folder);

// The mod loader's installer jars below the folder: names ending in ".jar" (ASCII letters in any case) that
// contain "installer", "neoforge" or "forge". Same walk as `collect_jar_files`.
std::vector<std::filesystem::path> collect_installer_jars(const std::filesystem::path& folder);

// Every jar below the libraries folder, with the jars of all but the newest version folder of each artifact
// folder left out (each one logged). Jars directly in the folder, or one folder below it, are always kept.
std::vector<std::filesystem::path> collect_deduplicated_libraries(const std::filesystem::path& libraries_dir);

// Orders two version texts: first by their runs of ASCII digits read as numbers (a shorter list that is a
// prefix of the other is the lesser), then, when the numbers agree, by their bytes.
std::strong_ordering compare_maven_versions(std::string_view a, std::string_view b);

// The class path: the paths' texts joined with the platform's path-list separator.
std::string build_classpath(const std::vector<std::filesystem::path>& jars);

// True when the path's metadata can be read (links followed): it exists and is reachable.
bool has_metadata(const std::filesystem::path& path);

// A path as text for an argument: its bytes, with invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace qm::runner
