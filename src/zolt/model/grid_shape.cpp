#include "zolt/model/grid_shape.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zolt {
namespace {

// Keeps the bin count within the bounds; shrinking all axes alike keeps bins near cubic.
void cap_bins(std::array<double, 3>& n, const GridSizing& sizing) {
    for (double& nk : n) nk = std::clamp(std::isfinite(nk) ? nk : 1.0, 1.0, std::max(1.0, sizing.max_bins_per_axis));
    const auto product = [&] { return n[0] * n[1] * n[2]; };
    while (product() > std::max(1.0, sizing.max_bins)) {
        const double shrink = std::cbrt(sizing.max_bins / product());
        for (double& nk : n) nk = std::max(1.0, std::floor(nk * shrink));
    }
}

// Relative and absolute widening of a reach that covers rounding of binned coordinates.
double widened(double reach, double scale) { return reach * (1.0 + 1e-9) + 64.0 * DBL_EPSILON * (scale + 1.0); }

}  // namespace

GridShape GridShape::periodic(const UnitCell& cell, const GridSizing& sizing) {
    GridShape shape;
    shape.cell = cell;
    shape.reach = sizing.reach;
    shape.span = std::clamp(sizing.bins_per_reach, 1, 2);
    const Eigen::Vector3d spacing = plane_spacings(cell.matrix);
    std::array<double, 3> n{};
    for (int k = 0; k < 3; ++k) {
        if (!(std::isfinite(spacing[k]) && sizing.reach > 0.0)) {
            n[k] = 1.0;
        } else if (sizing.coordinate_scale < 0.0) {
            n[k] = std::floor(spacing[k] * shape.span / sizing.reach);
        } else {
            // Fractional extent of the reach along axis k, plus the rounding of fractional
            // coordinates, which is a few ulps of the largest one.
            const double frac_scale = cell.inverse.row(k).cwiseAbs().sum() * sizing.coordinate_scale;
            const double t = widened(sizing.reach / spacing[k], frac_scale) + 1e-12;
            n[k] = std::floor(shape.span / t);
        }
    }
    cap_bins(n, sizing);
    for (int k = 0; k < 3; ++k) shape.bins[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(n[k]);
    return shape;
}

GridShape GridShape::open(const Eigen::Vector3d& lower, const Eigen::Vector3d& upper, const GridSizing& sizing) {
    GridShape shape;
    shape.cell = UnitCell::none();
    shape.reach = sizing.reach;
    shape.span = std::clamp(sizing.bins_per_reach, 1, 2);
    shape.origin = lower;
    const double scale = std::max(lower.cwiseAbs().maxCoeff(), upper.cwiseAbs().maxCoeff());
    const double reach = sizing.coordinate_scale < 0.0 ? sizing.reach : widened(sizing.reach, scale);
    const double bin = reach / shape.span;
    std::array<double, 3> n{};
    for (int k = 0; k < 3; ++k) {
        const double extent = upper[k] - lower[k];
        n[k] = std::isfinite(extent) && bin > 0.0 ? std::floor(extent / bin) + 1.0 : 1.0;
    }
    cap_bins(n, sizing);
    for (int k = 0; k < 3; ++k) {
        shape.bins[static_cast<std::size_t>(k)] = static_cast<std::int64_t>(n[k]);
        // A capped axis gets wider bins that still cover the box.
        const double extent = upper[k] - lower[k];
        shape.width[k] = std::isfinite(extent) ? std::max(bin, extent / n[k]) : std::numeric_limits<double>::infinity();
    }
    return shape;
}

std::array<std::int64_t, 3> GridShape::coordinates(const Eigen::Vector3d& p) const {
    std::array<std::int64_t, 3> c{};
    if (periodic()) {
        const Eigen::Vector3d f = cell.inverse * p;
        for (std::size_t k = 0; k < 3; ++k) c[k] = fractional_bin(f[static_cast<Eigen::Index>(k)], bins[k]);
        return c;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const auto e = static_cast<Eigen::Index>(k);
        const double g = std::floor((p[e] - origin[e]) / width[e]);
        // Comparing before converting keeps huge and non-finite values defined.
        c[k] = g > 0.0 ? (g < static_cast<double>(bins[k] - 1) ? static_cast<std::int64_t>(g) : bins[k] - 1) : 0;
    }
    return c;
}

int GridShape::axis_neighbours(int axis, std::int64_t c, std::array<std::int64_t, 5>& out) const {
    const std::int64_t n = bins[static_cast<std::size_t>(axis)];
    int m = 0;
    if (periodic()) {
        // Offsets -span..span wrapped, each bin once: the whole axis when it is short.
        for (std::int64_t d = -span; d <= span; ++d) {
            const std::int64_t b = ((c + d) % n + n) % n;
            if (std::find(out.begin(), out.begin() + m, b) == out.begin() + m) out[static_cast<std::size_t>(m++)] = b;
        }
        return m;
    }
    for (std::int64_t b = std::max<std::int64_t>(0, c - span); b <= std::min(n - 1, c + span); ++b) out[static_cast<std::size_t>(m++)] = b;
    return m;
}

}  // namespace zolt
