#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <Eigen/Core>

#include "zolt/model/unit_cell.hpp"

namespace zolt {

// How bins are sized for searches up to `reach` (Å).
struct GridSizing {
    double reach = 1.0;
    // Bins per reach, 1 or 2: 1 searches 3 bins per axis, 2 (half-width bins) searches 5.
    int bins_per_reach = 1;
    // Bounds on the bin count; wider bins only add candidates, never lose pairs.
    double max_bins = std::numeric_limits<double>::infinity();
    double max_bins_per_axis = std::numeric_limits<double>::infinity();
    // The largest coordinate magnitude binned. When set (>= 0), bins are widened by the few ulps
    // by which rounding moves binned coordinates, so that no pair closer than `reach` is ever
    // more than `bins_per_reach` bins apart; when negative, bins are exactly reach wide.
    double coordinate_scale = -1.0;
};

// Space cut into bins. In a periodic cell the bins divide the fractional coordinates [0, 1) of
// each axis evenly, sized from the distances between opposite faces, so every pair closer than
// the reach lies within `span` bins along each axis whatever the shear. In open space (a cell of
// kind none) the bins are boxes of `width` from `origin` (the lower corner of the points), and
// points beyond the last bin fall into it.
struct GridShape {
    UnitCell cell;
    std::array<std::int64_t, 3> bins{1, 1, 1};
    double reach = 0.0;  // Å, the largest search radius the bins serve
    int span = 1;        // bins searched on each side of a bin along an axis
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    Eigen::Vector3d width = Eigen::Vector3d::Ones();

    // A periodic grid over `cell`; a non-finite cell gives one bin.
    static GridShape periodic(const UnitCell& cell, const GridSizing& sizing);
    // An open-space grid over the box [lower, upper].
    static GridShape open(const Eigen::Vector3d& lower, const Eigen::Vector3d& upper, const GridSizing& sizing);

    bool periodic() const { return cell.periodic(); }
    std::size_t bin_count() const { return static_cast<std::size_t>(bins[0] * bins[1] * bins[2]); }
    std::size_t flat(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return static_cast<std::size_t>((x * bins[1] + y) * bins[2] + z);
    }
    // Whether every axis has 2 span + 1 bins: the bins within `span` of a bin are then distinct.
    bool distinct_neighbours() const { return bins[0] > 2 * span && bins[1] > 2 * span && bins[2] > 2 * span; }

    // The bin along an axis of n bins of a fractional coordinate f, taken modulo 1 (not a
    // number gives bin 0).
    static std::int64_t fractional_bin(double f, std::int64_t n) {
        double w = f - std::floor(f);
        if (!std::isfinite(w)) w = 0.0;
        return std::clamp(static_cast<std::int64_t>(w * static_cast<double>(n)), std::int64_t{0}, n - 1);
    }
    // The bin of fractional coordinates f in a periodic grid.
    std::size_t bin_of_fractional(const Eigen::Vector3d& f) const {
        return flat(fractional_bin(f.x(), bins[0]), fractional_bin(f.y(), bins[1]), fractional_bin(f.z(), bins[2]));
    }

    // The bin coordinates of a point (a non-finite coordinate gives bin 0 along its axis).
    std::array<std::int64_t, 3> coordinates(const Eigen::Vector3d& p) const;
    std::size_t bin_of(const Eigen::Vector3d& p) const {
        const auto c = coordinates(p);
        return flat(c[0], c[1], c[2]);
    }

    // The distinct bins within `span` of bin `c` along `axis`, by increasing offset, each once
    // (the whole axis when it has at most 2 span bins); cut at the edges in open space. Returns
    // the count written to `out` (at most 2 span + 1).
    int axis_neighbours(int axis, std::int64_t c, std::array<std::int64_t, 5>& out) const;
};

}  // namespace zolt
