// Large pages on Windows need a privilege that user accounts do not hold: plain committed memory, which the
// system gives zero-filled.
#include "platform/work_memory.hpp"

#include <windows.h>

namespace qm::platform {

void* map_work_memory(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_work_memory(void* memory, std::size_t bytes) {
    if (memory != nullptr && bytes > 0) ::VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace qm::platform
