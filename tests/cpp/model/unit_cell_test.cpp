/*
 * Checks how UnitCell wraps points into the cell and reduces difference vectors to their minimum
 * image. Hand-worked cases in a cube fix the sign and the rounding of ties, and random points in a
 * sheared cell test the general rules.
 */
#include <gtest/gtest.h>

#include <random>

#include "zolt/model/unit_cell.hpp"

using namespace zolt;
using Vec3 = Eigen::Vector3d;

namespace {
Eigen::Matrix3d cube(double edge) { return Eigen::Matrix3d::Identity() * edge; }

// The columns are the lattice vectors, so the matrix times fractions gives a position and the
// inverse leads back.
Eigen::Matrix3d sheared() {
    Eigen::Matrix3d m;
    m.col(0) = Vec3(20, 0, 0);
    m.col(1) = Vec3(8, 18, 0);
    m.col(2) = Vec3(-5, 4, 16);
    return m;
}
}  // namespace

TEST(UnitCell, MinimumImageInACube) {
    const UnitCell cell = UnitCell::new_triclinic(cube(20));
    struct Case { Vec3 a, b, expected; };
    // The expected vector is a - b after reduction. In the last case (2, 37, -18) has fractions
    // (0.1, 1.85, -0.9), which round to (0, 2, -1), leaving (2, -3, 2).
    const Case cases[] = {
        {{19, 0, 0}, {1, 0, 0}, {-2, 0, 0}},
        {{11, 0, 0}, {1, 0, 0}, {-10, 0, 0}},  // offset 0.5 rounds away from zero
        {{1, 0, 0}, {11, 0, 0}, {10, 0, 0}},
        {{3, 38, -17}, {1, 1, 1}, {2, -3, 2}},
    };
    for (const auto& c : cases) EXPECT_TRUE(cell.distance_vector(c.a, c.b).isApprox(c.expected, 1e-12)) << c.a.transpose();
}

TEST(UnitCell, WrappingIntoTheBox) {
    const UnitCell cell = UnitCell::new_triclinic(cube(20));
    EXPECT_TRUE(cell.wrap_vector({-1, 21, 5}).isApprox(Vec3(19, 1, 5), 1e-12));
    EXPECT_EQ(cell.wrap_vector({20, 0, 0}), Vec3(0, 0, 0));
    // A tiny negative fraction would round up to exactly 1: it lands on the lower face instead.
    const Vec3 edge = cell.wrap_vector({-1e-17, 3, 3});
    EXPECT_GE(edge.x(), 0.0);
    EXPECT_LT(edge.x(), 20.0);
}

TEST(UnitCell, NoPeriodicityLeavesVectorsAlone) {
    const UnitCell none = UnitCell::none();
    // The matrix is the identity but must not act as a lattice of edge 1, which would reduce (29,
    // -3, 4) to zero.
    EXPECT_EQ(none.distance_vector({30, -2, 5}, {1, 1, 1}), Vec3(29, -3, 4));
    EXPECT_EQ(none.wrap_vector({-31, 44, 0.5}), Vec3(-31, 44, 0.5));
    EXPECT_EQ(none.matrix, Eigen::Matrix3d::Identity());
}

TEST(UnitCell, ShearedCellWrapsIntoItsOwnFractionsAndImagesDifferByLatticeVectors) {
    const UnitCell cell = UnitCell::new_triclinic(sheared());
    EXPECT_TRUE((cell.matrix * cell.inverse).isApprox(Eigen::Matrix3d::Identity(), 1e-12));
    // The fixed seed repeats the same points on every run.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-60, 60);
    for (int k = 0; k < 200; ++k) {
        const Vec3 p(u(rng), u(rng), u(rng)), q(u(rng), u(rng), u(rng));
        const Vec3 s = cell.inverse * cell.wrap_vector(p);
        EXPECT_TRUE((s.array() >= 0.0).all() && (s.array() < 1.0).all()) << s.transpose();
        // The wrapped point and the minimum image differ from the originals by whole lattice vectors.
        const Vec3 shift = cell.inverse * (cell.wrap_vector(p) - p);
        // isApprox scales its tolerance by the vectors' norms, so a shift that is zero but for
        // rounding noise needs the separate norm test.
        EXPECT_TRUE(shift.isApprox(shift.array().round().matrix(), 1e-9) || shift.norm() < 1e-9);
        const Vec3 d = cell.distance_vector(p, q);
        const Vec3 frac = cell.inverse * d;
        // The bound is on the fractions, not the length: in a sheared cell this image need not be
        // the shortest one.
        EXPECT_TRUE((frac.array().abs() <= 0.5 + 1e-12).all());
        const Vec3 image = cell.inverse * (d - (p - q));
        EXPECT_TRUE(image.isApprox(image.array().round().matrix(), 1e-9) || image.norm() < 1e-9);
    }
}
