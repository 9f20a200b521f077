/*
 * Compares PointGrid with a brute-force loop over all points, for periodic and open space, wide
 * and narrow bins, and radii up to the reach the grid was built with. cases() supplies the shared
 * inputs, and reference_separation the answer a pair should have. One test covers the pair search
 * run in chunks of bins, the next the search around a probe, which is also compared with
 * SpatialGrid in periodic cells. The last test checks the limit on bins and the refusal of radii
 * beyond the reach.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zolt/model/point_grid.hpp"
#include "zolt/model/spatial_grid.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using Vec3 = Eigen::Vector3d;

namespace {

using PairKey = std::pair<std::size_t, std::size_t>;

// The reference: p_i - p_j with each fractional component minus its value rounded half away
// from zero (std::round), in open space the plain difference.
Vec3 reference_separation(const UnitCell& cell, const Vec3& pi, const Vec3& pj) {
    if (!cell.periodic()) return pi - pj;
    Vec3 f = cell.inverse * (pi - pj);
    // This brings each component into [-0.5, 0.5]; for example 0.7 becomes -0.3.
    for (int k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
    return cell.matrix * f;
}

// One input for the two comparison tests. The reach is the largest radius that will be searched,
// and bins_per_reach = 2 asks for bins half as wide as the reach.
struct Case {
    std::string what;
    UnitCell cell;
    std::vector<Vec3> points;
    double reach;
    int bins_per_reach;
    bool shifted;  // the search the grid is expected to run
};

// The points are uniform in fractional coordinates between lo and hi. The fixed seed gives the
// same points on each run, so a failure can be repeated.
std::vector<Vec3> random_points(const UnitCell& cell, std::size_t n, double lo, double hi, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<Vec3> out(n);
    for (auto& p : out) p = cell.matrix * Vec3(u(rng), u(rng), u(rng));
    return out;
}

std::vector<Case> cases() {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    Eigen::Matrix3d sheared;
    sheared << 14, 4, -3, 0, 13, 2.5, 0, 0, 12;  // columns a, b, c
    const UnitCell ortho = UnitCell::new_triclinic(Vec3(16, 12, 20).asDiagonal());
    const UnitCell tilted = UnitCell::new_triclinic(sheared);
    const UnitCell small = UnitCell::new_triclinic(Vec3(7, 9, 6).asDiagonal());
    std::vector<Case> out;
    // Fractional coordinates in [-1, 2): points inside and outside the cell.
    out.push_back({"orthorhombic", ortho, random_points(ortho, 400, -1, 2, 1), 3.5, 1, true});
    // Shifted images are expected where at least three reaches fit along each axis: here 12 / 3.5
    // = 3.4 on the shortest. In the 7 x 9 x 6 cell with reach 2.9 only two fit along x (7 / 2.9 =
    // 2.4), so that case expects false, as does open space, which has no images.
    out.push_back({"orthorhombic, half-width bins", ortho, random_points(ortho, 400, -1, 2, 2), 3.5, 2, true});
    out.push_back({"sheared", tilted, random_points(tilted, 400, -1, 2, 3), 3.0, 1, true});
    out.push_back({"sheared, half-width bins", tilted, random_points(tilted, 400, -1, 2, 4), 2.4, 2, true});
    // A radius beyond half the cell along every axis: one bin each way, every pair rounded.
    out.push_back({"radius beyond half a cell", small, random_points(small, 120, -1, 2, 5), 5.0, 1, false});
    out.push_back({"two bins along x", small, random_points(small, 150, 0, 1, 6), 2.9, 1, false});
    out.push_back({"open space", UnitCell::none(), random_points(UnitCell::none(), 500, -6, 6, 7), 2.0, 1, false});
    out.push_back({"open space, half-width bins", UnitCell::none(), random_points(UnitCell::none(), 500, -6, 6, 8), 2.0, 2, false});
    for (auto& c : out) {
        // Coincident points, points exactly on the faces and non-finite ones.
        c.points.push_back(c.points[3]);
        c.points.push_back(c.cell.matrix * Vec3(1, 0.5, 0));
        // Fractions 1 and 0 along a are the same place in a periodic cell, so this point lies 0.3
        // Å from the previous one through the face, although the stored positions are a whole cell
        // apart.
        c.points.push_back(c.cell.matrix * Vec3(0, 0.5, 0) + Vec3(0.3, 0, 0));
        c.points.push_back({nan, 1, 1});
        c.points.push_back({1, inf, 1});
    }
    return out;
}

// Pairs closer than this to the radius may go either way by rounding.
constexpr double kEdge = 1e-9;

TEST(PointGrid, PairsInChunksAreTheAllPairsPairsEachOnce) {
    for (const Case& c : cases()) {
        const PointGrid grid(c.cell, c.points, GridSizing{.reach = c.reach, .bins_per_reach = c.bins_per_reach});
        EXPECT_EQ(grid.shifted_images(), c.shifted) << c.what;
        EXPECT_EQ(grid.size(), c.points.size() - 2) << c.what;  // the non-finite points are left out
        // Bins sized for the reach must also give exact answers for a shorter radius.
        for (const double radius : {c.reach, 0.6 * c.reach}) {
            // For each pair, smaller index first, this holds how often it was reported and its
            // separation. A missing key starts with a count of 0, because operator[]
            // value-initialises the entry.
            std::map<PairKey, std::pair<int, Vec3>> seen;
            // Uneven chunks of bins, as parallel loops take them.
            for (std::size_t b = 0; b < grid.bin_count(); b += 7) {
                // A pair whose points lie in two different chunks must be reported by just one of
                // them; otherwise parallel loops would count it twice.
                grid.for_each_pair(b, std::min(grid.bin_count(), b + 7), radius, [&](std::size_t i, std::size_t j, const Vec3& sep, double d2) {
                    EXPECT_NE(i, j);
                    EXPECT_NEAR(sep.squaredNorm(), d2, 1e-9 * (1 + d2));
                    auto& entry = seen[{std::min(i, j), std::max(i, j)}];
                    ++entry.first;
                    // The grid may report a pair in either order with sep = p_i - p_j, so the sign
                    // is turned to match the smaller-first reference. The Vec3 around -sep gives
                    // both branches of the conditional the same type.
                    entry.second = i < j ? sep : Vec3(-sep);
                });
            }
            std::size_t expected_pairs = 0;
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                for (std::size_t j = i + 1; j < c.points.size(); ++j) {
                    const Vec3 ref = reference_separation(c.cell, c.points[i], c.points[j]);
                    const double d = ref.norm();
                    const auto it = seen.find({i, j});
                    if (std::abs(d - radius) < kEdge) continue;
                    // Written as a negation so that NaN distances land here too: pairs with a
                    // non-finite point must not have been reported.
                    if (!(d < radius)) {
                        EXPECT_TRUE(it == seen.end()) << c.what << ": pair " << i << "," << j << " at " << d;
                        continue;
                    }
                    ++expected_pairs;
                    // ASSERT, not EXPECT, because the next lines dereference the iterator.
                    ASSERT_TRUE(it != seen.end()) << c.what << ": missed " << i << "," << j << " at " << d;
                    EXPECT_EQ(it->second.first, 1) << c.what;
                    EXPECT_TRUE((it->second.second - ref).norm() < 1e-9) << c.what << ": " << it->second.second.transpose()
                                                                         << " vs " << ref.transpose();
                }
            }
            // Guards against a comparison that passes because there was next to nothing to find.
            EXPECT_GT(expected_pairs, 50u) << c.what;
        }
    }
}

TEST(PointGrid, NearSearchMatchesAllPointsAndTheIncrementalGrid) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 2.0);
    for (const Case& c : cases()) {
        const PointGrid grid(c.cell, c.points, GridSizing{.reach = c.reach, .bins_per_reach = c.bins_per_reach});
        // SpatialGrid is built from a cell, so open-space cases go without it. Points are inserted
        // in order, the non-finite ones included, so that slot numbers equal indices into
        // c.points.
        std::unique_ptr<SpatialGrid> incremental;
        if (c.cell.periodic()) {
            incremental = std::make_unique<SpatialGrid>(c.cell.matrix, c.reach);
            for (const Vec3& p : c.points) incremental->insert(p);
        }
        std::size_t found = 0;
        for (int k = 0; k < 200; ++k) {
            // In open space the probes span -5 to 10 on each axis, while the random points stop at
            // 6.
            const Vec3 probe = c.cell.periodic() ? Vec3(c.cell.matrix * Vec3(u(rng), u(rng), u(rng))) : Vec3(5 * Vec3(u(rng), u(rng), u(rng)));  // beyond the box too
            // |u| / 2 lies between 0 and 1, so the radius runs from 0.3 to 1.0 of the reach and
            // stays within what the grid accepts. For example, u = -1 with reach 3.5 gives 3.5 *
            // 0.65 = 2.275.
            const double radius = c.reach * (0.3 + 0.7 * std::abs(u(rng)) / 2);
            std::vector<std::size_t> got, expected, from_incremental;
            grid.for_each_near(probe, radius, [&](std::size_t i, const Vec3& sep, double) {
                got.push_back(i);
                // The separation points from the probe to the stored point; the opposite sign
                // would fail here.
                EXPECT_TRUE((sep - reference_separation(c.cell, c.points[i], probe)).norm() < 1e-9) << c.what;
            });
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                const double d = reference_separation(c.cell, c.points[i], probe).norm();
                // A NaN distance fails this comparison, so non-finite points are not expected from
                // either grid.
                if (d < radius) expected.push_back(i);
            }
            if (incremental) {
                incremental->for_each_near(probe, radius, [&](std::size_t s, const Vec3&, double) { from_incremental.push_back(s); });
                std::sort(from_incremental.begin(), from_incremental.end());
                EXPECT_EQ(from_incremental, expected) << c.what;
            }
            // The order in which bins are visited is not part of the contract, so the indices are
            // sorted. Duplicates stay in and would break the equality.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected) << c.what;
            found += expected.size();
        }
        EXPECT_GT(found, 50u) << c.what;
    }
}

TEST(PointGrid, BinsStayBoundedAndRadiiBeyondTheReachAreRefused) {
    // A tiny reach in a huge cell, and points spread over 1e6 Å in open space: the bin count
    // follows the cap, not extent / reach, and the answers stay exact.
    const UnitCell huge = UnitCell::new_triclinic(Eigen::Matrix3d::Identity() * 1e4);
    std::vector<Vec3> points = random_points(huge, 300, 0, 1, 11);
    // This is point 300, placed 2e-6 Å from point 5 and so well inside the 1e-5 reach. Without the
    // cap, 1e4 / 1e-5 would ask for 1e9 bins along each axis.
    points.push_back(points[5] + Vec3(2e-6, 0, 0));
    const PointGrid periodic(huge, points, GridSizing{.reach = 1e-5, .max_bins = 600});
    EXPECT_LE(periodic.bin_count(), 600u);
    std::vector<PairKey> pairs;
    periodic.for_each_pair(0, periodic.bin_count(), 1e-5, [&](std::size_t i, std::size_t j, const Vec3&, double) {
        pairs.emplace_back(std::min(i, j), std::max(i, j));
    });
    EXPECT_EQ(pairs, (std::vector<PairKey>{{5, 300}}));

    std::vector<Vec3> spread = {{0, 0, 0}, {1e6, 0, 0}, {1e6 + 0.5, 0, 0}, {0, -1e6, 3e5}};
    const PointGrid open(UnitCell::none(), spread, GridSizing{.reach = 1.2, .max_bins = 256});
    EXPECT_LE(open.bin_count(), 256u);
    // The vector still holds the pair found in the periodic cell.
    pairs.clear();
    open.for_each_pair(0, open.bin_count(), 1.2, [&](std::size_t i, std::size_t j, const Vec3& sep, double) {
        pairs.emplace_back(std::min(i, j), std::max(i, j));
        EXPECT_NEAR(std::abs(sep.x()), 0.5, 1e-9);
    });
    EXPECT_EQ(pairs, (std::vector<PairKey>{{1, 2}}));

    // The grid was built for a reach of 1.2. A wider search could need points from bins it does
    // not visit, so it must throw and not return a partial answer.
    EXPECT_THROW(open.for_each_near({0, 0, 0}, 1.3, [](std::size_t, const Vec3&, double) {}), InternalFault);
    EXPECT_THROW(open.for_each_pair(0, 1, 1.3, [](std::size_t, std::size_t, const Vec3&, double) {}), InternalFault);
}

}  // namespace
