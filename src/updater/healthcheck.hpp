// The handshake between a running launcher and a freshly downloaded one: the self-update runs the candidate
// with "--healthcheck" and takes it only when its output holds this marker.
#pragma once

#include <string>
#include <string_view>

#include "common/version.hpp"

namespace qm::updater {

inline constexpr std::string_view kHealthcheckMarker = "QUILLMARSH_HEALTHCHECK";

// The one line a launcher answers "--healthcheck" with: marker, colon, version, line feed.
inline std::string healthcheck_answer() {
    std::string line(kHealthcheckMarker);
    line += ':';
    line += launcher_version();
    line += '\n';
    return line;
}

}  // namespace qm::updater
