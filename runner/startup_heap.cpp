#include "runner/startup_heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define NORVALE_STARTUP_HEAP 1
#endif

namespace norvale::runner {

#ifdef NORVALE_STARTUP_HEAP

namespace {

// glibc's own ceilings for its sliding thresholds (DEFAULT_MMAP_THRESHOLD_MAX on 64-bit, and the
// trim threshold it keeps at twice the mmap one).
constexpr int kMmapThreshold = 32 << 20;
constexpr int kTrimThreshold = 64 << 20;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it with EINVAL
#endif

} // namespace

std::size_t mapStartupHeap(std::size_t bytes)
{
    if (bytes == 0 || bytes >= static_cast<std::size_t>(kMmapThreshold)) {
        return 0;
    }
    if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) != 1 || mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 1) {
        return 0;
    }
    // Below the mmap threshold the block is cut from the heap's top, growing the heap; freed, it
    // joins the top again, which stays under the trim threshold and so stays mapped.
    void* block = std::malloc(bytes);
    if (block == nullptr) {
        return 0;
    }
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    std::size_t mapped = 0;
    if (end > begin && ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0) {
        mapped = end - begin;
    }
    std::free(block);
    return mapped;
}

#else

std::size_t mapStartupHeap(std::size_t)
{
    return 0;
}

#endif

} // namespace norvale::runner
