#include "zolt/forcefield/unit_cell.hpp"

#include <cmath>

#include "zolt/model/system.hpp"

namespace zolt::forcefield {

UnitCell UnitCell::none() { return UnitCell{}; }

UnitCell UnitCell::new_triclinic(const Eigen::Matrix3d& matrix) {
    return UnitCell{Kind::Triclinic, matrix, invert_cell(matrix)};
}

Eigen::Vector3d UnitCell::wrapped_fractional(const Eigen::Vector3d& p) const {
    Eigen::Vector3d s = inverse * p;
    for (int k = 0; k < 3; ++k) {
        double f = std::fmod(s[k], 1.0);
        if (f < 0.0) f += 1.0;
        // A tiny negative remainder plus one rounds to exactly 1.0: that point is the lower face.
        if (f >= 1.0) f = 0.0;
        s[k] = f;
    }
    return s;
}

Eigen::Vector3d UnitCell::wrap_vector(const Eigen::Vector3d& p) const {
    if (kind == Kind::None) return p;
    return matrix * wrapped_fractional(p);
}

}  // namespace zolt::forcefield
