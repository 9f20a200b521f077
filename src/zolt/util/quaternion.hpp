#pragma once
#include <random>

#include <Eigen/Core>

#include "zolt/util/random.hpp"

namespace zolt::util {

// A rotation as a quaternion (x, y, z, w), w the scalar part.
struct Quaternion {
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;

    static Quaternion identity() { return {}; }
    double norm() const;
    Quaternion normalized() const;
    // v' = (w^2 - |q|^2) v + 2 (q . v) q + 2 w (q x v), q = (x, y, z).
    Eigen::Vector3d rotate(const Eigen::Vector3d& v) const;
};

// A uniformly random rotation (Shoemake's method): three uniform draws u1, u2, u3 of `rng` in
// that order.
Quaternion random_quaternion(std::mt19937_64& rng = thread_rng());

}  // namespace zolt::util
