// The private Java runtime of one major version, mirrored from the object store into the game folder before
// every launch: listed, checked file by file, stray files removed (only on a listing known to be whole), what
// differs downloaded, and the executable given its run bits and started once; a runtime already present stands
// in while the store is unreachable or holds none for that version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "net/http.hpp"
#include "common/channel.hpp"
#include "common/result.hpp"
#include "sync/progress.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"

namespace qm::sync {

// "launcher/java/{major}/{platform word}/".
std::string java_runtime_prefix(std::uint32_t major);

// The path of a listed runtime object below the Java folder ("/" separators): the key less the prefix (tried
// with "\" turned into "/" first, then as listed), less leading "/". Nothing for a key outside the prefix and
// for one that would not stay inside the folder (refused by the shared relative-path check, and logged).
std::optional<std::string> java_object_label(std::string_view key, std::string_view prefix);

// Deletes every file below the Java folder whose relative path is not in `expected`, logging each one; a
// failed deletion is ignored. Returns the number deleted. Links are removed, never followed.
std::size_t remove_foreign_java_files(const std::filesystem::path& java_dir,
                                      const std::unordered_set<std::string>& expected, std::uint32_t major);

// Gives the launcher and the helper programs of the runtime around `exe` (every file of its folder, and
// "lib/jspawnhelper" and "lib/jexec" beside it) their run bits: the store keeps no file modes. Links are left alone.
void set_runtime_run_bits(const std::filesystem::path& exe);

// The stage: the path of a Java executable that starts, or the failure text for the player. Reports progress
// without waiting (a full channel drops the value) and drops its sender when it ends. Blocks the caller.
Result<std::filesystem::path, std::string> ensure_java_runtime(const http::Client& client, std::string_view base_url,
                                                               const S3Auth& auth, const std::filesystem::path& game_dir,
                                                               std::uint32_t major,
                                                               Channel<SyncProgress>::Sender progress,
                                                               const S3Limits& limits = {});

}  // namespace qm::sync
