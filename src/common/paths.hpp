// Path helpers shared by every module that turns outside text into file names (server slugs, object-store
// keys) or compares folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::paths {

// True when the text can stand as exactly one file or folder name inside a folder of ours without leaving it
// or naming something else. Refused: the empty text, "." and "..", any "/" or "\" (a separator on one platform
// or the other), any ":" (a drive form such as "C:" and the stream names "name:stream" of Windows), and NUL or
// any other control character (U+0000 to U+001F and U+007F). Everything else, non-ASCII text included, passes.
bool is_safe_component(std::string_view name);

// Whether two paths name the same place, compared component by component, so that a trailing separator or a
// doubled one makes no difference. Purely lexical: nothing is looked up on disk and ".." is not resolved.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The text with every "\" turned into "/": object keys and walked paths are compared in that form, whichever
// separator they were written with.
std::string forward_slashes(std::string_view text);

// A path from UTF-8 text and back, in the platform's own encoding of paths (UTF-16 on Windows).
std::filesystem::path from_utf8(std::string_view text);
std::string to_utf8(const std::filesystem::path& path);

}  // namespace qm::paths
