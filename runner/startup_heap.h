#pragma once

#include <cstddef>

namespace norvale::runner {

// The heap the start-up fills, mapped by the system in one call before the application object is
// made. Every page a process touches for the first time costs it a page fault; the start-up touches
// a few thousand, and on a virtual machine each fault costs tens of microseconds, against about one
// for a page mapped in bulk.
//
// First sets the allocator's thresholds to where glibc's own sliding ones settle once the program
// has freed its first large block (blocks up to 32 MB come from the heap; the heap's free top goes
// back to the system above 64 MB), so the mapped heap is what the start-up's blocks are carved
// from and stays mapped. Then takes `bytes` at the heap's top, has the system map them and gives
// them back to the allocator. Returns the bytes mapped: 0 where the system or the allocator cannot
// (not Linux, a kernel before 5.14, a sanitizer's allocator). Call it once, first thing in main.
std::size_t mapStartupHeap(std::size_t bytes);

// What the host maps: the heap its start-up to the home page's first frame fills, with room.
inline constexpr std::size_t kStartupHeapBytes = std::size_t{8} << 20;

} // namespace norvale::runner
