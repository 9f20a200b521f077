// Regions of a cell: which points lie inside (wrapped for boxes, minimum image for spheres), their
// volumes, and points drawn uniformly from them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zolt/assembly/region.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/random.hpp"

using namespace zolt;
using assembly::Region;

namespace {

const Eigen::Matrix3d kCell = Eigen::Vector3d(20.0, 30.0, 40.0).asDiagonal();
const Eigen::Matrix3d kInverse = Eigen::Vector3d(1.0 / 20.0, 1.0 / 30.0, 1.0 / 40.0).asDiagonal();

TEST(Region, PointsInsideAcrossTheCellFaces) {
    const Region slab = assembly::slab_region(2, 0.25, 0.5);                                  // z in [10, 20]
    const Region box = assembly::box_region({0.0, 0.5, 0.0}, {0.5, 1.0, 0.25});                // x [0,10], y [15,30], z [0,10]
    const Region sphere = assembly::sphere_region({0.95, 0.5, 0.5}, 4.0);                      // about (19, 15, 20)
    struct Case {
        const Region& region;
        Eigen::Vector3d point;
        bool inside;
    };
    const Case cases[] = {
        {slab, {3.0, 7.0, 15.0}, true},
        {slab, {3.0, 7.0, 15.0 + 40.0}, true},    // an image of the same point
        {slab, {3.0, 7.0, 21.0}, false},
        {slab, {-50.0, 99.0, -25.0}, true},       // z wraps to 15
        {box, {5.0, 20.0, 5.0}, true},
        {box, {5.0, 20.0, 11.0}, false},
        {box, {-5.0, 20.0, 5.0}, false},          // x wraps to 15
        {sphere, {19.0, 15.0, 23.9}, true},
        {sphere, {22.0, 15.0, 20.0}, true},       // 3 A from the centre, beyond the cell's face
        {sphere, {2.0, 15.0, 20.0}, true},        // the same point wrapped: 3 A by the minimum image
        {sphere, {14.9, 15.0, 20.0}, false},      // 4.1 A
        {sphere, {19.0, 15.0 + 2.9, 20.0 + 2.9}, false},  // 4.10 A
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assembly::region_contains(c.region, kCell, kInverse, c.point), c.inside) << c.point.transpose();
    }
}

TEST(Region, VolumesAndUniformPoints) {
    const Region box = assembly::box_region({0.0, 0.5, 0.0}, {0.5, 1.0, 0.25});
    const Region sphere = assembly::sphere_region({0.95, 0.5, 0.5}, 4.0);
    EXPECT_DOUBLE_EQ(assembly::region_volume(box, kCell), 10.0 * 15.0 * 10.0);
    EXPECT_DOUBLE_EQ(assembly::region_volume(sphere, kCell), 4.0 / 3.0 * std::numbers::pi * 64.0);
    EXPECT_DOUBLE_EQ(assembly::region_volume(Region{}, kCell), 20.0 * 30.0 * 40.0);
    EXPECT_TRUE(assembly::whole_cell(Region{}));
    EXPECT_FALSE(assembly::whole_cell(box));

    // Uniform in the ball: a point lies within half the radius with probability 1/8; in the box,
    // below the middle of each axis with probability 1/2.
    util::thread_rng().seed(12);
    const int n = 20000;
    int inner = 0, low_x = 0;
    for (int k = 0; k < n; ++k) {
        const Eigen::Vector3d s = assembly::random_point_in(sphere, kCell);
        ASSERT_TRUE(assembly::region_contains(sphere, kCell, kInverse, s));
        inner += (s - Eigen::Vector3d(19.0, 15.0, 20.0)).norm() < 2.0;
        const Eigen::Vector3d b = assembly::random_point_in(box, kCell);
        ASSERT_TRUE(assembly::region_contains(box, kCell, kInverse, b));
        low_x += b.x() < 5.0;
    }
    // Binomial standard deviations: sqrt(n p (1 - p)) = 47 and 71; five of them allowed.
    EXPECT_NEAR(inner, n / 8, 5 * 47);
    EXPECT_NEAR(low_x, n / 2, 5 * 71);
}

TEST(Region, SphereWiderThanTheCellIsRefused) {
    EXPECT_NO_THROW(assembly::check_fits_cell(assembly::sphere_region({0.5, 0.5, 0.5}, 10.0), kCell));
    try {
        assembly::check_fits_cell(assembly::sphere_region({0.5, 0.5, 0.5}, 10.5), kCell);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "a sphere of radius 10.5 A does not fit in the cell: the radius may be at most half the "
                               "cell's narrowest width (10.00 A)");
    }
    EXPECT_NO_THROW(assembly::check_fits_cell(assembly::slab_region(0, 0.0, 0.1), kCell));
}

}  // namespace
