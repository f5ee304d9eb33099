// Whether a local copy of an object can stay or must be fetched again. Size first, then, for an object stored
// in one part, the MD5 of the file against the entity tag; no-overwrite files are kept once they exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::sync {

// True when the file at `target` must be downloaded. `expected_size` 0 and an empty `etag` mean unknown;
// `relative` ("/" separators) is tested against `no_overwrite` when `honour_no_overwrite` is set and names
// the file in the log. Every failure (missing file, unreadable metadata, MD5 not computable) answers true.
// Reads the whole file only when size and tag leave the question open; blocks the caller.
bool check_file_needs_download(const std::filesystem::path& target, std::uint64_t expected_size,
                               std::string_view etag, std::string_view relative,
                               const std::vector<std::string>& no_overwrite, bool honour_no_overwrite);

}  // namespace qm::sync
