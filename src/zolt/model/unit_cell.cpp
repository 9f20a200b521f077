#include "zolt/model/unit_cell.hpp"

#include <Eigen/Geometry>

#include "zolt/model/system.hpp"

namespace zolt {

Eigen::Vector3d plane_spacings(const Eigen::Matrix3d& cell) {
    const double volume = std::abs(cell.determinant());
    Eigen::Vector3d spacing;
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d u = cell.col((k + 1) % 3), v = cell.col((k + 2) % 3);
        spacing[k] = volume / u.cross(v).norm();
    }
    return spacing;
}

UnitCell UnitCell::none() { return UnitCell{}; }

UnitCell UnitCell::new_triclinic(const Eigen::Matrix3d& matrix) {
    return UnitCell{Kind::Triclinic, matrix, invert_cell(matrix)};
}

Eigen::Vector3d UnitCell::wrap_vector(const Eigen::Vector3d& p) const {
    if (kind == Kind::None) return p;
    return matrix * wrapped_fractional(p);
}

}  // namespace zolt
