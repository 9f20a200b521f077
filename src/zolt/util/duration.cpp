#include "zolt/util/duration.hpp"

#include <fmt/format.h>

namespace zolt::util {

std::string format_duration(std::chrono::nanoseconds d) {
    const double ns = static_cast<double>(d.count());
    if (ns >= 1e9) return fmt::format("{:.2f}s", ns / 1e9);
    if (ns >= 1e6) return fmt::format("{:.2f}ms", ns / 1e6);
    if (ns >= 1e3) return fmt::format("{:.2f}µs", ns / 1e3);
    return fmt::format("{:.2f}ns", ns);
}

}  // namespace zolt::util
