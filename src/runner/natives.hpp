// The native libraries of a build: unpacked from the build's natives jars for this platform and processor
// into its folder "natives", flat, so that the game finds them on its library path.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace qm::runner {

// Whether a jar's file name marks it as natives for the platform word ("linux") and the architecture
// ("x86_64", "arm64", "x86", "arm32"). The name, lowered, must contain "natives" and the platform word; the
// architecture is read from the words after "natives" ("…-natives-linux-arm64.jar"), a name without one
// being the 64-bit x86 natives ("…-natives-linux.jar").
bool is_natives_jar_for(std::string_view file_name, std::string_view platform_word, std::string_view architecture);

// `is_natives_jar_for` with this platform and the host's architecture.
bool is_host_natives_jar(std::string_view file_name);

// Unpacks the library files (.dll, .so, .dylib, .jnilib) of the host's natives jars below the build's
// "libraries" folder into its "natives" folder, each under its own file name, and returns the names. A regular
// file already there with the entry's size and CRC-32 is not written again, so a second call writes nothing;
// any other file (damaged, changed, a link) is replaced: the entry is unpacked into a temporary file beside it
// and renamed over it, so a failed extraction leaves the old file and no partial one. Entries whose names could
// lead out of the natives folder ("..", an absolute path, a drive) are skipped, and a "natives" folder that is
// a link is refused (nothing is written through it). Never fails: a build without a libraries folder gets an
// empty set and no natives folder.
std::set<std::string> ensure_natives_extracted(const std::filesystem::path& build_dir);

}  // namespace qm::runner
