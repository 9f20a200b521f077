/*
 * Turns a nanosecond count into text, testing units from seconds downwards.
 */
#include "zolt/util/duration.hpp"

#include <fmt/format.h>

namespace zolt::util {

std::string format_duration(std::chrono::nanoseconds d, int decimals) {
    const double ns = static_cast<double>(d.count());
    // The unit is chosen before rounding, so 999999 ns gives "1000.00µs".
    if (ns >= 1e9) return fmt::format("{:.{}f}s", ns / 1e9, decimals);
    if (ns >= 1e6) return fmt::format("{:.{}f}ms", ns / 1e6, decimals);
    if (ns >= 1e3) return fmt::format("{:.{}f}µs", ns / 1e3, decimals);
    // Zero and all negative durations end here.
    return fmt::format("{:.{}f}ns", ns, decimals);
}

}  // namespace zolt::util
