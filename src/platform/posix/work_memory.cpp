#include "platform/work_memory.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace qm::platform {
namespace {

constexpr std::size_t LARGE_PAGE = std::size_t(2) << 20;

std::size_t rounded(std::size_t bytes) { return (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE; }

}  // namespace

void* map_work_memory(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * LARGE_PAGE) return nullptr;
    const std::size_t size = rounded(bytes);
    // One large page more than needed, so that an aligned start lies inside; the ends outside are given back.
    void* mapped = mmap(nullptr, size + LARGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + size + LARGE_PAGE - (aligned + size); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* memory = reinterpret_cast<void*>(aligned);
    madvise(memory, size, MADV_HUGEPAGE);  // advice only: without it the pages are small
    return memory;
}

void unmap_work_memory(void* memory, std::size_t bytes) {
    if (memory != nullptr && bytes > 0) munmap(memory, rounded(bytes));
}

}  // namespace qm::platform
