/*
 * Sorts points into the bins of a grid shape and stores their coordinates in bin order, so a bin's
 * points form one contiguous slice. The constructor derives the shape from the points and passes
 * it to assign, which rebuilds the arrays. Lookups then rest on start_, the slot boundaries of the
 * bins, and on index_, which leads from a slot back to the input point.
 */
#include "zolt/model/point_grid.hpp"

#include <cmath>
#include <string>

#include "zolt/util/error.hpp"

namespace zolt {
namespace {

bool finite(const Eigen::Vector3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

}  // namespace

GridShape PointGrid::shape_for(const UnitCell& cell, std::span<const Eigen::Vector3d> positions, GridSizing sizing) {
    Eigen::Vector3d lower = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d upper = -lower;
    double scale = 0.0;
    for (const auto& p : positions) {
        if (!finite(p)) continue;
        lower = lower.cwiseMin(p);
        upper = upper.cwiseMax(p);
        scale = std::max(scale, p.cwiseAbs().maxCoeff());
    }
    sizing.coordinate_scale = scale;
    if (cell.periodic()) return GridShape::periodic(cell, sizing);
    // Without a finite point, lower is still +infinity and upper -infinity; the box then collapses
    // to the origin.
    if (!(lower.x() <= upper.x())) lower = upper = Eigen::Vector3d::Zero();  // no finite point
    return GridShape::open(lower, upper, sizing);
}

PointGrid::PointGrid(const UnitCell& cell, std::span<const Eigen::Vector3d> positions, GridSizing sizing) {
    assign(shape_for(cell, positions, sizing), positions);
}

void PointGrid::assign(const GridShape& shape, std::span<const Eigen::Vector3d> positions) {
    // gather_within narrows slots to 32 bits, so a larger grid would yield wrong slots.
    if (positions.size() > std::numeric_limits<std::uint32_t>::max()) throw InternalFault("a point grid holds fewer than 2^32 points");
    shape_ = shape;
    for (int ix = -1; ix <= 1; ++ix)
        for (int iy = -1; iy <= 1; ++iy)
            for (int iz = -1; iz <= 1; ++iz) {
                shifts_[static_cast<std::size_t>((ix + 1) * 9 + (iy + 1) * 3 + iz + 1)] =
                    shape_.periodic() ? Eigen::Vector3d(shape_.cell.matrix * Eigen::Vector3d(ix, iy, iz)) : Eigen::Vector3d::Zero();
            }
    const std::size_t n = positions.size(), n_bins = shape_.bin_count();
    const bool periodic = shape_.periodic();
    // Bins first (counting sort), then the stored coordinates in bin order.
    bin_of_point_.assign(n, kNone);
    start_.assign(n_bins + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const Eigen::Vector3d& p = positions[k];
        if (!finite(p)) continue;
        if (periodic) {
            const Eigen::Vector3d f = shape_.cell.inverse * p;
            // A finite point can still overflow in the product with the inverse cell; it keeps
            // kNone.
            if (!finite(f)) continue;
            bin_of_point_[k] = shape_.bin_of_fractional(f);
        } else {
            bin_of_point_[k] = shape_.bin_of(p);
        }
        // Counting one place up lets the running sum turn start_[b] into the first slot of bin b:
        // counts 2, 0, 3 give start_ = 0, 2, 2, 5.
        ++start_[bin_of_point_[k] + 1];
    }
    for (std::size_t b = 0; b < n_bins; ++b) start_[b + 1] += start_[b];
    const std::size_t m = start_[n_bins];
    // fill_ holds the next free slot of each bin and advances below, while start_ must keep the
    // boundaries.
    fill_.assign(start_.begin(), start_.end() - 1);
    index_.resize(m);
    x_.resize(m);
    y_.resize(m);
    z_.resize(m);
    for (std::size_t k = 0; k < n; ++k) {
        if (bin_of_point_[k] == kNone) continue;
        const std::size_t slot = fill_[bin_of_point_[k]]++;
        Eigen::Vector3d p = positions[k];
        if (periodic) {
            const Eigen::Vector3d f = shape_.cell.inverse * p;
            // A fractional coordinate of -0.25 has floor -1 and becomes 0.75. The lattice shifts
            // in shifts_ assume coordinates wrapped this way.
            p -= shape_.cell.matrix * Eigen::Vector3d(f.array().floor().matrix());
        }
        index_[slot] = k;
        x_[slot] = p.x();
        y_[slot] = p.y();
        z_[slot] = p.z();
    }
}

void PointGrid::check_radius(double radius) const {
    // Searches visit just the bins within the span of the home bin, so a larger radius would
    // silently miss points.
    if (radius > shape_.reach) {
        throw InternalFault("search radius " + std::to_string(radius) + " exceeds the grid's reach " + std::to_string(shape_.reach));
    }
}

}  // namespace zolt
