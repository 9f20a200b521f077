#pragma once
#include <string_view>

namespace zolt::util {

// Bytes of physical memory of this machine (0 when the system does not say).
double physical_memory_bytes();

// Throws zolt::Error "{what} would need {N} GiB of memory, more than the {M} GiB of this
// machine" when `bytes` exceeds the physical memory: work refused up front instead of running
// out of memory hours later. `what` names the work and the setting that sized it.
void check_memory(double bytes, std::string_view what);

}  // namespace zolt::util
