// Room for large, short-lived work buffers (megabytes of picture rows). Filling fresh memory costs a page fault
// per small page, which on some machines (virtual ones especially) costs more than the work done in it; these
// buffers are asked to be backed by large pages instead (Linux: an anonymous mapping aligned to 2 MiB with
// MADV_HUGEPAGE; where the system declines, it is plain memory all the same).
#pragma once

#include <cstddef>

namespace qm::platform {

// Zero-filled room for `bytes` bytes, or null when the system has none to give. Give it back with
// unmap_work_memory and the same size.
void* map_work_memory(std::size_t bytes);
void unmap_work_memory(void* memory, std::size_t bytes);

}  // namespace qm::platform
