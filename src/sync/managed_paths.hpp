// Which files of a build folder the launcher manages, and the removal of managed files that the server did
// not list. Relative paths are compared in a normalised form ("/" separators, no leading "/", lower case);
// the manifest's three pattern lists decide beside the four folders that are always managed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qm::sync {

// "\" turned into "/", leading "/" removed, lower-cased (Unicode).
std::string normalize_relative_path(std::string_view relative);

// True when the normalised path is, or lies below, "natives", "mods", "coremods" or "libraries".
bool is_in_fixed_folder(std::string_view normalized);

// Whether a normalised path matches one pattern: equal to it, below it, or equal to / below its base (the
// pattern less trailing "/**" and "/*"). `file_name_rule` also lets the path's own file name match, as the
// ignored and no-overwrite lists do (never the protected one). An empty pattern matches nothing.
bool path_matches_pattern(std::string_view normalized, std::string_view pattern, bool file_name_rule);
bool path_matches_any(std::string_view normalized, const std::vector<std::string>& patterns, bool file_name_rule);

// True when an existing local file at this relative path must not be replaced: it matches a no-overwrite
// pattern and lies outside the four fixed folders.
bool is_path_no_overwrite(std::string_view relative, const std::vector<std::string>& patterns);

// True for a file name of the download's own temporary form, "<stem>.<32 lower-case hex>.part".
bool is_download_leftover(std::string_view file_name);

// True when every folder between the root and the file (a relative path) is a real folder, not a link: a
// deletion through a linked folder would hit a file outside the build folder, or one listed under its real path.
bool reached_without_links(const std::filesystem::path& root, const std::filesystem::path& relative);

// Every regular file at any depth below `folder`, as paths relative to `root`, in listing order. Unreadable
// folders and entries are skipped. Links to folders are not followed: whatever lies inside the root is
// reached through its real path, and nothing outside it (or in a link loop) is ever visited.
std::vector<std::filesystem::path> walk_dir_recursive(const std::filesystem::path& root,
                                                      const std::filesystem::path& folder);

// The walk of a folder with itself as root; empty when the folder does not exist.
std::vector<std::filesystem::path> collect_local_files(const std::filesystem::path& folder);

// The files below the build folder that the clean-up may delete: the download leftovers, and the managed files
// (in a fixed folder or under a protected pattern, not ignored, not no-overwrite), which it deletes unless they
// are expected. Reading them is the slow half of the clean-up, so a mirror walks while it lists and checks.
struct CleanUpCandidates {
    std::vector<std::filesystem::path> leftovers;
    std::vector<std::pair<std::filesystem::path, std::string>> managed;  // the path and its "/" text
};
CleanUpCandidates find_clean_up_candidates(const std::filesystem::path& build_dir,
                                           const std::vector<std::string>& protected_paths,
                                           const std::vector<std::string>& ignored_paths,
                                           const std::vector<std::string>& no_overwrite_paths);
// Deletes the leftovers and the managed files that are not expected; the number of unlisted files deleted.
std::size_t remove_unexpected_files(const std::filesystem::path& build_dir, const CleanUpCandidates& candidates,
                                    const std::unordered_set<std::string>& expected);

// Deletes, below the build folder, the download leftovers and every managed file whose relative path ("/"
// separators, exact case) is not in `expected`. Returns the number of unlisted files deleted (leftovers and
// failed deletions are not counted). Never deletes through a link to a folder; folders are never deleted.
std::size_t clean_unauthorized_files(const std::filesystem::path& build_dir,
                                     const std::unordered_set<std::string>& expected,
                                     const std::vector<std::string>& protected_paths,
                                     const std::vector<std::string>& ignored_paths,
                                     const std::vector<std::string>& no_overwrite_paths);

}  // namespace qm::sync
