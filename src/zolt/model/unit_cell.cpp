/*
 * Measures how thick a cell is between its faces, decides whether a matrix can serve as a periodic
 * cell, and wraps points into a box. The fault tests run in order, with finite entries established
 * before any geometry is computed from them.
 */
#include "zolt/model/unit_cell.hpp"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <fmt/format.h>

#include "zolt/model/system.hpp"

namespace zolt {

Eigen::Vector3d plane_spacings(const Eigen::Matrix3d& cell) {
    const double volume = std::abs(cell.determinant());
    Eigen::Vector3d spacing;
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d u = cell.col((k + 1) % 3), v = cell.col((k + 2) % 3);
        // Volume is face area times height: a 10 x 10 x 20 box gives 2000 / 100 = 20 along c.
        spacing[k] = volume / u.cross(v).norm();
    }
    return spacing;
}

std::string cell_fault(const Eigen::Matrix3d& cell) {
    if (!cell.allFinite()) return "it holds a number that is not finite";
    // A determinant that overflows passes this test; the edge limit below catches such cells.
    if (!(cell.determinant() != 0.0)) return "its volume is zero (a flat cell)";
    for (int k = 0; k < 3; ++k) {
        const double length = cell.col(k).stableNorm();  // no overflow to inf on the way
        if (!(length <= kMaxCellEdge)) return fmt::format("edge {} is {:.3g} Å long, beyond {:g} Å", "abc"[k], length, kMaxCellEdge);
    }
    const Eigen::Vector3d spacing = plane_spacings(cell);
    for (int k = 0; k < 3; ++k) {
        // The negated comparison also refuses a NaN spacing.
        if (!(spacing[k] >= kMinCellSpacing)) {
            return fmt::format("it is {:.3g} Å thick across its {} faces, below {:g} Å", spacing[k], "abc"[k], kMinCellSpacing);
        }
    }
    return {};
}

UnitCell UnitCell::none() { return UnitCell{}; }

UnitCell UnitCell::new_triclinic(const Eigen::Matrix3d& matrix) {
    return UnitCell{Kind::Triclinic, matrix, invert_cell(matrix)};
}

Eigen::Vector3d UnitCell::wrap_vector(const Eigen::Vector3d& p) const {
    if (kind == Kind::None) return p;
    // With a cubic edge of 10, a coordinate of -1 has fraction -0.1, wraps to 0.9 and returns as
    // 9.
    return matrix * wrapped_fractional(p);
}

}  // namespace zolt
