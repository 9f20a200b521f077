#pragma once
#include <cstddef>
#include <string_view>

namespace zolt::util {

// Bytes of physical memory of this machine (0 when the system does not say).
double physical_memory_bytes();

// Throws zolt::Error "{what} would need {N} GiB of memory, more than the {M} GiB of this
// machine" when `bytes` exceeds the physical memory: work refused up front instead of running
// out of memory hours later. `what` names the work and the setting that sized it.
void check_memory(double bytes, std::string_view what);

// Asks the system to back the 2 MiB-aligned part of [data, data + bytes) with large pages when
// it is touched: one page fault per 2 MiB instead of per 4 KiB for large arrays filled once
// (trajectories). A hint only; nothing happens where the system has no such pages.
void advise_large_pages(void* data, std::size_t bytes);

}  // namespace zolt::util
