/*
 * Compares planned allocations with the machine's physical memory, words sizes for the error
 * message, and passes the system a hint about large pages.
 */
#include "zolt/util/memory_budget.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::util {

double physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    // Multiplied as doubles, so that the product cannot overflow a long.
    return pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : 0.0;
}

std::string memory_size_text(double bytes) {
    static constexpr std::string_view kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    std::size_t unit = 0;
    // 1536 bytes become 1.5 KiB; the loop stops at EiB, where the figure may pass 1024.
    while (unit + 1 < std::size(kUnits) && bytes >= 1024.0) {
        bytes /= 1024.0;
        ++unit;
    }
    if (unit == 0) return fmt::format("{:.0f} bytes", bytes);
    return bytes < 1e4 ? fmt::format("{:.1f} {}", bytes, kUnits[unit]) : fmt::format("{:.2e} {}", bytes, kUnits[unit]);
}

void check_memory(double bytes, std::string_view what) {
    const double available = physical_memory_bytes();
    // The negated comparison also refuses a NaN size; when the physical memory is unknown (0), no
    // size is refused.
    if (available > 0.0 && !(bytes <= available)) {
        throw Error(fmt::format("{} would need {} of memory, more than the {} of this machine", what,
                                memory_size_text(bytes), memory_size_text(available)));
    }
}

void advise_large_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = std::uintptr_t{1} << 21;
    // Rounds the start up and the end down to 2 MiB: 6 MiB of data starting at address 3 MiB give
    // the range from 4 to 8 MiB. Data without a whole aligned block leave nothing to advise.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace zolt::util
