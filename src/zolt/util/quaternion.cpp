/*
 * Computes with rotations held as quaternions and draws random ones from three uniform numbers.
 */
#include "zolt/util/quaternion.hpp"

#include <cmath>
#include <numbers>

#include <Eigen/Geometry>

#include "zolt/util/random.hpp"

namespace zolt::util {

double Quaternion::norm() const { return std::sqrt(x * x + y * y + z * z + w * w); }

// The norm must not be zero, as each component is divided by it.
Quaternion Quaternion::normalized() const {
    const double n = norm();
    return {x / n, y / n, z / n, w / n};
}

Eigen::Vector3d Quaternion::rotate(const Eigen::Vector3d& v) const {
    const Eigen::Vector3d q(x, y, z);
    // This is a pure rotation only for a unit quaternion; otherwise the result is also scaled by
    // the squared norm.
    return (w * w - q.squaredNorm()) * v + 2.0 * q.dot(v) * q + 2.0 * w * q.cross(v);
}

Quaternion random_quaternion(std::mt19937_64& rng) {
    const double u1 = uniform01(rng);
    const double u2 = uniform01(rng);
    const double u3 = uniform01(rng);
    const double two_pi = 2.0 * std::numbers::pi;
    // The squares of a and b add up to 1, so the result has unit length without normalizing.
    const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
    return {a * std::sin(two_pi * u2), a * std::cos(two_pi * u2), b * std::sin(two_pi * u3), b * std::cos(two_pi * u3)};
}

}  // namespace zolt::util
