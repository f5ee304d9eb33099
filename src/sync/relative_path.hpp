// The one gate for relative paths that come from outside (object keys of the store, file names of the
// manifest) before they are joined onto a local folder. `folder / "/abs"` replaces the folder and `..` climbs
// out of it, so nothing from the store reaches the disk without passing here.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qm::sync {

// The path as a local relative path when it is safe to join onto a folder; nothing when it is absolute, has a
// root ("/x", "\\x", UNC "\\\\host\\share"), a drive or stream form (any ":"), an empty, "." or ".." component
// (either separator counts), a control character, or is empty. Both "/" and "\" separate components; each
// component must pass `paths::is_safe_component`.
std::optional<std::filesystem::path> safe_relative_path(std::string_view relative);

// The same check; a refused path is logged as a warning that names it and what it came from.
std::optional<std::filesystem::path> accept_relative_path(std::string_view relative, std::string_view origin);

}  // namespace qm::sync
