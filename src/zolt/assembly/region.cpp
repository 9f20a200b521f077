/*
 * Builds, measures and samples the part of a cell that a component is confined to. The three
 * builders check their numbers and return a plain Region; the other functions branch on its shape
 * and take the cell as a matrix whose columns are the edge vectors, so fractions become Å through
 * cell * f. A sphere mixes units, with its centre in fractions and its radius in Å, so whether it
 * fits can be told only once a cell is known: check_fits_cell belongs before its volume or
 * membership is relied on.
 */
#include "zolt/assembly/region.hpp"

#include <cmath>
#include <numbers>

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <fmt/format.h>

#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

namespace zolt::assembly {
namespace {

std::string triple(const Eigen::Vector3d& v) { return fmt::format("[{}, {}, {}]", v.x(), v.y(), v.z()); }

// The cell's width across each pair of faces: volume over the area of the face.
Eigen::Vector3d face_widths(const Eigen::Matrix3d& cell) {
    // The determinant is negative for a left-handed set of edges, hence the absolute value.
    const double volume = std::abs(cell.determinant());
    Eigen::Vector3d widths;
    // The cross product of the other two edges has the area of their face as its length. For edges
    // of 20, 30 and 40 Å at right angles, k = 0 gives 24000 / 1200 = 20 Å.
    for (int k = 0; k < 3; ++k) widths[k] = volume / cell.col((k + 1) % 3).cross(cell.col((k + 2) % 3)).norm();
    return widths;
}

}  // namespace

Region slab_region(int axis, double from, double to) {
    // The test is written as a negated conjunction so that NaN, which fails each comparison, is
    // refused too.
    if (!(std::isfinite(from) && std::isfinite(to) && from >= 0.0 && from < to && to <= 1.0)) {
        throw Error(fmt::format("a slab needs 0 <= from < to <= 1 (got from {}, to {})", from, to));
    }
    // A new Region spans 0 to 1 on each axis, so the two axes not set here stay exactly whole,
    // which later code tests with ==.
    Region region;
    region.low[axis] = from;
    region.high[axis] = to;
    return region;
}

Region box_region(const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
    for (int k = 0; k < 3; ++k) {
        if (!(std::isfinite(from[k]) && std::isfinite(to[k]) && from[k] >= 0.0 && from[k] < to[k] && to[k] <= 1.0)) {
            throw Error(fmt::format("a box needs 0 <= from < to <= 1 along each axis (got from {}, to {})", triple(from),
                                    triple(to)));
        }
    }
    Region region;
    region.low = from;
    region.high = to;
    return region;
}

Region sphere_region(const Eigen::Vector3d& center, double radius) {
    if (!(center.array().isFinite().all() && (center.array() >= 0.0).all() && (center.array() <= 1.0).all())) {
        throw Error(fmt::format("a sphere's center is given in fractions of the cell, each from 0 to 1 (got {})",
                                triple(center)));
    }
    if (!(std::isfinite(radius) && radius > 0.0)) {
        throw Error(fmt::format("a sphere needs a radius above 0 A (got {})", radius));
    }
    Region region;
    region.shape = Region::Shape::Sphere;
    region.center = center;
    region.radius = radius;
    return region;
}

bool whole_cell(const Region& region) {
    return region.shape == Region::Shape::Box && (region.low.array() == 0.0).all() && (region.high.array() == 1.0).all();
}

// Widths are used instead of edge lengths because a skewed cell is narrower than its edges. With
// widths of 30, 40 and 50 Å the limit is 15 Å: a radius of 15 passes and 15.1 throws. Boxes fit by
// construction.
void check_fits_cell(const Region& region, const Eigen::Matrix3d& cell) {
    if (region.shape != Region::Shape::Sphere) return;
    const double half = 0.5 * face_widths(cell).minCoeff();
    if (region.radius > half) {
        throw Error(fmt::format("a sphere of radius {} A does not fit in the cell: the radius may be at most half the "
                                "cell's narrowest width ({:.2f} A)",
                                region.radius, half));
    }
}

double region_volume(const Region& region, const Eigen::Matrix3d& cell) {
    if (region.shape == Region::Shape::Sphere) return 4.0 / 3.0 * std::numbers::pi * std::pow(region.radius, 3);
    // Fractions scale the cell volume directly: half of a 30 Å cube is 0.5 * 27000 = 13500 Å³.
    return (region.high - region.low).prod() * std::abs(cell.determinant());
}

bool region_contains(const Region& region, const Eigen::Matrix3d& cell, const Eigen::Matrix3d& inverse,
                     const Eigen::Vector3d& position) {
    Eigen::Vector3d f = inverse * position;
    if (region.shape == Region::Shape::Sphere) {
        f -= region.center;
        // Moves each difference to between -0.5 and 0.5, so a sphere reaches across the faces.
        // With the centre at 0.05 and the atom at 0.95, 0.90 becomes -0.10. The distance is then
        // measured in Å, after going back through the cell.
        for (int k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
        return (cell * f).squaredNorm() <= region.radius * region.radius;
    }
    for (int k = 0; k < 3; ++k) {
        if (region.low[k] == 0.0 && region.high[k] == 1.0) continue;
        // Any image is brought into the cell first: -0.2 becomes 0.8, and a position at exactly 1
        // counts as 0. Both limits belong to the box.
        const double wrapped = f[k] - std::floor(f[k]);
        if (wrapped < region.low[k] || wrapped > region.high[k]) return false;
    }
    return true;
}

Eigen::Vector3d random_point_in(const Region& region, const Eigen::Matrix3d& cell, std::mt19937_64& rng) {
    if (region.shape == Region::Shape::Sphere) {
        // Rejection from the enclosing cube: uniform in the ball.
        Eigen::Vector3d d;
        do {
            d = Eigen::Vector3d(util::uniform(-1.0, 1.0, rng), util::uniform(-1.0, 1.0, rng), util::uniform(-1.0, 1.0, rng));
        } while (d.squaredNorm() > 1.0);
        // The point is not wrapped, so it may lie outside the cell when the sphere crosses a face;
        // region_contains accepts it there as well.
        return cell * region.center + region.radius * d;
    }
    const Eigen::Vector3d u(util::uniform01(rng), util::uniform01(rng), util::uniform01(rng));
    // A linear map keeps an even spread even, so uniform fractions give uniform points in a skewed
    // cell too.
    return cell * (region.low + (region.high - region.low).cwiseProduct(u));
}

std::string describe(const Region& region) {
    if (region.shape == Region::Shape::Sphere) {
        return fmt::format("sphere of {:.1f} A about ({:.2f}, {:.2f}, {:.2f})", region.radius, region.center.x(),
                           region.center.y(), region.center.z());
    }
    std::string out;
    static constexpr char kAxes[] = "xyz";
    for (int k = 0; k < 3; ++k) {
        // Whole axes are left out of the text, and when no axis is left the result is "the whole
        // cell".
        if (region.low[k] == 0.0 && region.high[k] == 1.0) continue;
        if (!out.empty()) out += ", ";
        out += fmt::format("{} from {:.2f} to {:.2f}", kAxes[k], region.low[k], region.high[k]);
    }
    return out.empty() ? "the whole cell" : out;
}

}  // namespace zolt::assembly
