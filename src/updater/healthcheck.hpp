// The handshake between a running launcher and a freshly downloaded one: the self-update runs the candidate
// with "--healthcheck" and takes it only when its output holds this marker.
#pragma once

#include <string>
#include <string_view>

namespace qm::updater {

// The version of this build of the launcher.
inline constexpr std::string_view kLauncherVersion = "0.1.0";

inline constexpr std::string_view kHealthcheckMarker = "QUILLMARSH_HEALTHCHECK";

// The one line a launcher answers "--healthcheck" with: marker, colon, version, line feed.
inline std::string healthcheck_answer() {
    std::string line(kHealthcheckMarker);
    line += ':';
    line += kLauncherVersion;
    line += '\n';
    return line;
}

}  // namespace qm::updater
