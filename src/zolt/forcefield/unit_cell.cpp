/*
 * Builds the cell without periodicity and the triclinic cell, and folds points into a cell through
 * fractional coordinates; without a cell, points pass unchanged.
 */
#include "zolt/forcefield/unit_cell.hpp"

#include <cmath>

#include "zolt/model/system.hpp"

namespace zolt::forcefield {

UnitCell UnitCell::none() { return UnitCell{}; }

UnitCell UnitCell::new_triclinic(const Eigen::Matrix3d& matrix) {
    return UnitCell{Kind::Triclinic, matrix, invert_cell(matrix)};
}

Eigen::Vector3d UnitCell::wrap_vector(const Eigen::Vector3d& p) const {
    if (kind == Kind::None) return p;
    return matrix * wrapped_fractional(p);
}

}  // namespace zolt::forcefield
