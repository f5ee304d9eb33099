// The version of this build of the launcher, as everything shows it: the health-check answer, the start line,
// the User-Agent of every request, the version record of the start. It is a build setting
// (QM_LAUNCHER_VERSION, CMake's project version by default) compiled into one translation unit, version.cpp,
// so that a build with another version recompiles that file alone and links again.
#pragma once

#include <string_view>

namespace qm {

// "0.1.0"
std::string_view launcher_version();

}  // namespace qm
