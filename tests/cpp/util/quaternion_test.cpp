#include <gtest/gtest.h>

#include <cmath>

#include "zolt/util/quaternion.hpp"

using zolt::util::random_quaternion;

namespace {

TEST(RandomQuaternion, UnitLengthAndUniformRotations) {
    // A uniform rotation carries a fixed vector to a uniform point on the sphere: each coordinate
    // has mean 0 and mean square 1/3. Each quaternion component of a uniform point on the
    // 3-sphere has mean square 1/4. With n = 40000 the standard errors are about 0.003
    // (coordinates), 0.0015 (squares of coordinates) and 0.0013 (squares of components).
    constexpr int n = 40000;
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    Eigen::Vector3d mean_square = Eigen::Vector3d::Zero();
    Eigen::Vector4d component_square = Eigen::Vector4d::Zero();
    for (int k = 0; k < n; ++k) {
        const zolt::util::Quaternion q = random_quaternion();
        ASSERT_NEAR(q.norm(), 1.0, 1e-12);
        const Eigen::Vector3d v = q.rotate(Eigen::Vector3d(0.0, 0.0, 1.0));
        mean += v;
        mean_square += v.cwiseProduct(v);
        const Eigen::Vector4d c(q.x, q.y, q.z, q.w);
        component_square += c.cwiseProduct(c);
    }
    mean /= n;
    mean_square /= n;
    component_square /= n;
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(mean[a], 0.0, 0.02) << a;
        EXPECT_NEAR(mean_square[a], 1.0 / 3.0, 0.01) << a;
    }
    for (int a = 0; a < 4; ++a) EXPECT_NEAR(component_square[a], 0.25, 0.01) << a;
}

TEST(Quaternion, RotatesLikeTheMatrixOfTheSameRotation) {
    // A quarter turn about z: (x, y, z, w) = (0, 0, sin 45°, cos 45°) takes x to y.
    const double h = std::sqrt(0.5);
    const zolt::util::Quaternion q{0.0, 0.0, h, h};
    EXPECT_TRUE(q.rotate(Eigen::Vector3d(1, 0, 0)).isApprox(Eigen::Vector3d(0, 1, 0), 1e-12));
    EXPECT_TRUE(q.rotate(Eigen::Vector3d(0, 0, 2)).isApprox(Eigen::Vector3d(0, 0, 2), 1e-12));
    const zolt::util::Quaternion twice{0.0, 0.0, 2 * h, 2 * h};
    EXPECT_NEAR(twice.normalized().norm(), 1.0, 1e-15);
}

}  // namespace
