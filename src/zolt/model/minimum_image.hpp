#pragma once
#include <Eigen/Core>

#include "zolt/model/system.hpp"
#include "zolt/model/unit_cell.hpp"

namespace zolt {

// The periodic image of the difference vector `d` whose fractional coordinates lie in
// [-0.5, 0.5]: f = inv_cell * d, each fk minus round(fk) (half-way cases away from zero),
// back to Cartesian. Exact for orthorhombic cells; for skewed cells it is the
// fractional-rounding image, not necessarily the shortest one.
inline Eigen::Vector3d minimum_image(const System& system, const Eigen::Vector3d& d) {
    Eigen::Vector3d f = system.inv_cell * d;
    for (int k = 0; k < 3; ++k) f[k] -= round_half_away(f[k]);
    return system.cell * f;
}

}  // namespace zolt
