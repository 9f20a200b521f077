#include "zolt/assembly/region.hpp"

#include <cmath>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::assembly {

FractionalBox slab_region(int axis, double from, double to) {
    if (!(std::isfinite(from) && std::isfinite(to) && from >= 0.0 && from < to && to <= 1.0)) {
        throw Error(fmt::format("a slab needs 0 <= from < to <= 1 (got from {}, to {})", from, to));
    }
    FractionalBox box;
    box.low[axis] = from;
    box.high[axis] = to;
    return box;
}

std::string describe(const FractionalBox& box) {
    std::string out;
    static constexpr char kAxes[] = "xyz";
    for (int k = 0; k < 3; ++k) {
        if (box.low[k] == 0.0 && box.high[k] == 1.0) continue;
        if (!out.empty()) out += ", ";
        out += fmt::format("{} from {:.2f} to {:.2f}", kAxes[k], box.low[k], box.high[k]);
    }
    return out.empty() ? "the whole cell" : out;
}

}  // namespace zolt::assembly
