#pragma once
#include <Eigen/Geometry>

namespace zolt::construct {

// A uniformly distributed rotation as a unit quaternion, drawn with Shoemake's method from
// three uniform numbers u1, u2, u3 of the calling thread's generator (in that order):
// x = sqrt(1-u1) sin(2 pi u2), y = sqrt(1-u1) cos(2 pi u2), z = sqrt(u1) sin(2 pi u3),
// w = sqrt(u1) cos(2 pi u3).
Eigen::Quaterniond random_quaternion();

}  // namespace zolt::construct
