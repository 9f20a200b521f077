/*
 * Checks SpatialGrid, a periodic grid that points can be added to and removed from, against direct
 * loops over the points. Points go in through insert, or through reserve followed by place, and
 * are known afterwards by their slot number. Searches report slots, so the tests compare sorted
 * slot lists with the indices the direct loop finds. Removal by truncate and erase, a very large
 * cell, and radii that reach several images of one point each have their own test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/LU>

#include "zolt/model/spatial_grid.hpp"
#include "zolt/model/system.hpp"

using namespace zolt;

namespace {

// The reference: every stored point, minimum image by rounding the fractional difference.
std::vector<std::size_t> all_pairs_near(const std::vector<Eigen::Vector3d>& points, const Eigen::Matrix3d& cell,
                                        const Eigen::Vector3d& probe, double radius) {
    const Eigen::Matrix3d inv = cell.inverse();
    std::vector<std::size_t> out;
    for (std::size_t s = 0; s < points.size(); ++s) {
        Eigen::Vector3d f = inv * (points[s] - probe);
        for (int k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
        // The comparison is strict: a point exactly at the radius is outside.
        if ((cell * f).squaredNorm() < radius * radius) out.push_back(s);
    }
    return out;
}

// Sorts the slots because the grid visits bin by bin while the reference lists ascending indices.
// Duplicates are kept, so a slot visited twice fails the comparison.
std::vector<std::size_t> grid_near(const SpatialGrid& grid, const Eigen::Vector3d& probe, double radius) {
    std::vector<std::size_t> out;
    grid.for_each_near(probe, radius, [&](std::size_t s, const Eigen::Vector3d&, double) { out.push_back(s); });
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SpatialGrid, FindsExactlyThePointsTheAllPairsSearchFinds) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Case {
        Eigen::Matrix3d cell;
        double reach;
    };
    std::vector<Case> cases(4);
    cases[0].cell = Eigen::Vector3d(12, 9, 20).asDiagonal();
    cases[0].reach = 2.5;
    cases[1].cell << 10, 3, -2, 0, 9, 1.5, 0, 0, 11;  // sheared, columns are a, b, c
    cases[1].reach = 3.0;
    // With reach 2.5 the edges of 4, 6 and 4.5 hold only one or two bins, so the neighbouring bins
    // on both sides can be the same one; a careless search would then visit points twice.
    cases[2].cell << 4, 1, 0, 0, 6, 0, 0, 0, 4.5;  // fewer than three bins per axis
    cases[2].reach = 2.5;
    cases[3].cell = Eigen::Vector3d(30, 30, 30).asDiagonal();
    cases[3].reach = 4.0;
    for (const Case& c : cases) {
        SpatialGrid grid(c.cell, c.reach);
        std::vector<Eigen::Vector3d> points;
        // About one point per 20 cubic Å: the first cell, 12 * 9 * 20 = 2160, gets 109 points and
        // the small one, 108, gets 6.
        const int n = static_cast<int>(std::abs(c.cell.determinant()) / 20) + 1;
        for (int k = 0; k < n; ++k) {
            points.push_back(c.cell * Eigen::Vector3d(u(rng), u(rng), u(rng)));
            grid.insert(points.back());
        }
        std::size_t found = 0;
        for (int k = 0; k < 500; ++k) {
            // Probes outside the cell too: the search wraps them.
            const Eigen::Vector3d probe = c.cell * Eigen::Vector3d(3 * u(rng) - 1, 3 * u(rng) - 1, 3 * u(rng) - 1);
            // Between half the reach and the full reach.
            const double radius = c.reach * (0.5 + 0.5 * u(rng));
            const auto expected = all_pairs_near(points, c.cell, probe, radius);
            EXPECT_EQ(grid_near(grid, probe, radius), expected);
            found += expected.size();
        }
        // Makes sure that the equal lists were not nearly all empty.
        EXPECT_GT(found, 100u);
    }
}

TEST(SpatialGrid, TruncateForgetsTheNewestPoints) {
    const Eigen::Matrix3d cell = Eigen::Vector3d(10, 10, 10).asDiagonal();
    SpatialGrid grid(cell, 2.0);
    grid.insert({1, 1, 1});
    grid.insert({1.5, 1, 1});
    grid.insert({9.5, 1, 1});  // near the first through the periodic boundary
    // From x = 0.5 the three points are 0.5, 1.0 and 1.0 away, the last one through the face, so a
    // radius of 1.2 takes them all.
    EXPECT_EQ(grid_near(grid, {0.5, 1, 1}, 1.2), (std::vector<std::size_t>{0, 1, 2}));
    grid.truncate(1);
    EXPECT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid_near(grid, {0.5, 1, 1}, 1.2), (std::vector<std::size_t>{0}));
    EXPECT_EQ(grid.insert({9.8, 1, 1}), 1u);  // slots are reused after a truncation
    // The new point in slot 1 is 0.7 away through the face. A stale bin entry left over from the
    // old slot 1 would show up here as an extra hit.
    EXPECT_EQ(grid_near(grid, {0.5, 1, 1}, 1.2), (std::vector<std::size_t>{0, 1}));
}

TEST(SpatialGrid, ErasedPointsLeaveEverySearch) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 12.0);
    const Eigen::Matrix3d cell = Eigen::Vector3d(12, 12, 12).asDiagonal();
    SpatialGrid grid(cell, 3.0);
    std::vector<Eigen::Vector3d> kept;
    std::vector<std::size_t> kept_slots;
    for (int k = 0; k < 400; ++k) {
        const Eigen::Vector3d p(u(rng), u(rng), u(rng));
        const std::size_t slot = grid.insert(p);
        // Erases k = 1, 4, 7 and so on straight after insertion, so removals are mixed with later
        // insertions.
        if (k % 3 == 1) {
            grid.erase(slot);
        } else {
            kept.push_back(p);
            kept_slots.push_back(slot);
        }
    }
    for (int k = 0; k < 300; ++k) {
        const Eigen::Vector3d probe(u(rng), u(rng), u(rng));
        std::vector<std::size_t> expected;
        // The reference returns positions within kept, which are translated to grid slots.
        // Kept_slots must be ascending for this list to match the sorted one from the grid.
        for (std::size_t i : all_pairs_near(kept, cell, probe, 3.0)) expected.push_back(kept_slots[i]);
        EXPECT_EQ(grid_near(grid, probe, 3.0), expected);
    }
    grid.truncate(10);  // erased and live points among the dropped ones
    EXPECT_EQ(grid.size(), 10u);
}

TEST(SpatialGrid, HugeCellKeepsABoundedBinTableAndExactAnswers) {
    const Eigen::Matrix3d cell = Eigen::Vector3d::Constant(10000).asDiagonal();
    SpatialGrid grid(cell, 2.5);
    // 10000 / 2.5 would be 4000 bins per axis, or 6.4e10 in all; the cap keeps the table small at
    // the price of wider bins.
    for (long b : grid.bins()) EXPECT_LE(b, 128);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    std::vector<Eigen::Vector3d> points;
    // The points gather in two clumps that touch through the x face, one near x = 0 and one just
    // below 10000. Probes with negative x, such as -3, then have to find points near 9997.
    for (int k = 0; k < 60; ++k) points.push_back(Eigen::Vector3d(u(rng), u(rng), u(rng)).cwiseMax(0.0));
    for (int k = 0; k < 60; ++k) points.push_back(Eigen::Vector3d(10000 + u(rng), u(rng), u(rng)).cwiseMin(9999.9).cwiseMax(0.0));
    for (const auto& p : points) grid.insert(p);
    std::size_t found = 0;
    for (int k = 0; k < 2000; ++k) {
        const Eigen::Vector3d probe(u(rng), u(rng), u(rng));
        const auto expected = all_pairs_near(points, cell, probe, 2.5);
        EXPECT_EQ(grid_near(grid, probe, 2.5), expected);
        found += expected.size();
    }
    EXPECT_GT(found, 50u);
}

}  // namespace

TEST(SpatialGrid, ImagesWithinAnyRadiusMatchALoopOverImages) {
    // Every image within the radius, each once, against a loop over the images of every point;
    // radii from a fraction of the reach to beyond half the cell, where a point comes several
    // times. Reserved and erased slots hold nothing.
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Eigen::Matrix3d sheared;
    sheared << 14, 3, -2, 0, 12, 1.5, 0, 0, 13;
    // The explicit Matrix3d gives both list elements one type, which the braced list needs.
    for (const Eigen::Matrix3d& cell : {Eigen::Matrix3d(Eigen::Vector3d(16, 11, 20).asDiagonal()), sheared}) {
        SpatialGrid grid(cell, 3.2);
        std::vector<Eigen::Vector3d> points;
        const std::size_t first = grid.reserve(120);
        for (std::size_t k = 0; k < 120; ++k) {
            points.push_back(cell * Eigen::Vector3d(3 * u(rng) - 1, 3 * u(rng) - 1, 3 * u(rng) - 1));  // any image
            // Slots with k = 3, 7, 11 and so on are reserved but stay empty, and slot 5 is filled
            // and then erased. The direct loop below skips the same ones.
            if (k % 4 != 3) grid.place(first + k, points.back());
        }
        grid.erase(first + 5);
        // Radii above the 3.2 reach are allowed in this search. Along the 11 Å edge a radius of
        // 7.5 exceeds half the cell, so a point can appear through both faces.
        for (double radius : {1.5, 4.0, 7.5, 12.0}) {
            for (int probe = 0; probe < 20; ++probe) {
                const Eigen::Vector3d centre = cell * Eigen::Vector3d(u(rng), u(rng), u(rng)) + Eigen::Vector3d(0.3, -40, 7);
                std::vector<std::pair<std::size_t, long>> expected, found;
                for (std::size_t k = 0; k < points.size(); ++k) {
                    if (k % 4 == 3 || k == 5) continue;
                    const Eigen::Vector3d f = cell.inverse() * (points[k] - centre);
                    // After rounding, f lies in [-0.5, 0.5], so an image left out by these loops
                    // is at least 4.5 cells away along some axis. That is 49.5 Å for the smallest
                    // height, 11 Å, far beyond the largest radius of 12.
                    for (int a = -4; a <= 4; ++a) {
                        for (int b = -4; b <= 4; ++b) {
                            for (int c = -4; c <= 4; ++c) {
                                const Eigen::Vector3d d = cell * (f - f.array().round().matrix() + Eigen::Vector3d(a, b, c));
                                // An image is identified by its point and its x offset in steps of
                                // 1e-6 Å, which absorbs rounding differences. Images that differ
                                // only in y or z share a key but are listed separately, so their
                                // number still has to agree.
                                if (d.norm() < radius) expected.emplace_back(k, std::lround(d.x() * 1e6));
                            }
                        }
                    }
                }
                grid.for_each_image_within(centre, radius, [&](std::size_t slot, const Eigen::Vector3d& d) {
                    // Slots count from the start of the reserved block, so subtracting first gives
                    // the index into points.
                    found.emplace_back(slot - first, std::lround(d.x() * 1e6));
                });
                std::sort(expected.begin(), expected.end());
                std::sort(found.begin(), found.end());
                EXPECT_EQ(found, expected) << "radius " << radius;
            }
        }
    }
}
