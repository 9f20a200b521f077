#pragma once
#include <cmath>
#include <cstdint>

#include <Eigen/Core>

#include "zolt/model/system.hpp"

namespace zolt {

// std::round (half-way cases away from zero), bit for bit, without a library call in hot
// loops: x - trunc(x) is exact, and every double of magnitude 2^52 or more is already whole.
inline double round_half_away(double x) {
    if (!(std::abs(x) < 4503599627370496.0)) return x;  // also passes NaN and infinities
    const double whole = static_cast<double>(static_cast<std::int64_t>(x));
    const double frac = x - whole;
    double r = whole;
    if (frac >= 0.5) r += 1.0;
    else if (frac <= -0.5) r -= 1.0;
    return std::copysign(r, x);
}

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
