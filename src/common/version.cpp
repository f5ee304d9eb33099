/*
 * Turns the build's version macro into a view of static text.
 */
#include "common/version.hpp"

#ifndef QM_LAUNCHER_VERSION
#error "QM_LAUNCHER_VERSION is set by the build (src/common/CMakeLists.txt)"
#endif

namespace qm {

std::string_view launcher_version() { return QM_LAUNCHER_VERSION; }

}  // namespace qm
