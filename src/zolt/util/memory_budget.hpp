#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zolt::util {

// Bytes of physical memory of this machine (0 when the system does not say).
double physical_memory_bytes();

// A memory size in the largest binary unit (bytes, KiB, ... EiB) that keeps its figure at least
// 1: "3.5 GiB", "812 bytes"; a figure of 10,000 EiB or more in scientific notation ("1.60e+04 EiB").
std::string memory_size_text(double bytes);

// Throws zolt::Error "{what} would need {size} of memory, more than the {size} of this machine"
// (sizes as memory_size_text writes them) when `bytes` exceeds the physical memory: work refused
// up front instead of running out of memory hours later. `what` names the work and the setting
// that sized it.
void check_memory(double bytes, std::string_view what);

// Asks the system to back the 2 MiB-aligned part of [data, data + bytes) with large pages when
// it is touched: one page fault per 2 MiB instead of per 4 KiB for large arrays filled once
// (trajectories). A hint only; nothing happens where the system has no such pages.
void advise_large_pages(void* data, std::size_t bytes);

}  // namespace zolt::util
