/*
 * Picks the architecture word while the launcher is being compiled, from the macros that GCC,
 * Clang and MSVC predefine, so nothing is asked at run time.
 */
#include "platform/arch.hpp"

namespace qm::platform {

std::string_view host_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#elif defined(__arm__) || defined(_M_ARM)
    return "arm32";
#else
    return "";
#endif
}

}  // namespace qm::platform
