#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zolt/construct/vsepr_passes.hpp"

using namespace zolt;
using namespace zolt::construct;
using Eigen::Vector3d;

namespace {

void expect_vec(const Vector3d& got, const Vector3d& want, const char* what) {
    EXPECT_NEAR((got - want).norm(), 0.0, 1e-12) << what << ": got " << got.transpose() << ", want "
                                                 << want.transpose();
}

Positions zeros(std::size_t n) { return Positions(n, Vector3d::Zero()); }

}  // namespace

// force on atom 0 = 1.2 (target - L) (p0 - p1) / L.
TEST(VseprPasses, BondPullsTowardsTheTargetLength) {
    struct Case { double length; Vector3d f0; };
    const Case cases[] = {
        {2.0, {0.576, 0, 0}},            // 1.2 (1.52 - 2.0) = -0.576 along (p0 - p1)/L = -x
        {1.0, {-0.624, 0, 0}},           // 1.2 (1.52 - 1.0) = 0.624, pushed apart
        {1.52, {0, 0, 0}},
        {0.0005, {0, 0, 0}},             // at or below 0.001 Å nothing acts
    };
    for (const auto& c : cases) {
        const Positions p = {{0, 0, 0}, {c.length, 0, 0}};
        Positions f = zeros(2);
        apply_bond_constraints(p, f, {{0, 1, 1.0}}, {1.52});
        expect_vec(f[0], c.f0, "atom 0");
        expect_vec(f[1], -c.f0, "atom 1");
    }
}

// Neighbours a = (1,0,0), b = (0,1,0) of a centre at the origin: r1 = r2 = 1, D = sqrt 2.
// T = sqrt(2 - 2 cos theta0); force_a = 0.2 (T - D) (p_a - p_b) / D.
TEST(VseprPasses, AnglePairsAimAtTheCentresTargetAngle) {
    struct Case { Geometry g; double t; };
    const Case cases[] = {
        {Geometry::Tetrahedral, std::sqrt(2.0 - 2.0 * std::cos(1.9106328761092164))},  // 109.4712 degrees
        {Geometry::Trigonal, std::sqrt(3.0)},                                         // cos = -1/2
        {Geometry::Linear, 2.0},
        {Geometry::Octahedral, std::sqrt(2.0)},         // already at 90 degrees
        {Geometry::PentagonalBipyramidal, std::sqrt(2.0 - 2.0 * std::cos(1.2566370614359172))},
    };
    const Positions p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const NeighbourLists nb(3, {{0, 1, 1.0}, {0, 2, 1.0}});
    for (const auto& c : cases) {
        Positions f = zeros(3);
        apply_angle_constraints(p, f, nb, {c.g, Geometry::Linear, Geometry::Linear});
        const Vector3d fa = 0.2 * (c.t - std::sqrt(2.0)) * Vector3d(1, -1, 0) / std::sqrt(2.0);
        expect_vec(f[0], Vector3d::Zero(), "centre");
        expect_vec(f[1], fa, "a");
        expect_vec(f[2], -fa, "b");
    }
    // Octahedral and trigonal bipyramidal centres draw even a trans pair towards 90 degrees: D = 2,
    // T = sqrt 2, force_a = 0.2 (sqrt 2 - 2) along +x, i.e. towards the centre.
    const Positions trans = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (Geometry g : {Geometry::Octahedral, Geometry::TrigonalBipyramidal}) {
        Positions f = zeros(3);
        apply_angle_constraints(trans, f, nb, {g, Geometry::Linear, Geometry::Linear});
        expect_vec(f[1], Vector3d(0.2 * (std::sqrt(2.0) - 2.0), 0, 0), "trans a");
    }
}

// Neighbours in the z = 0 plane, centre at height 0.3: n = (b - a) x (e - a) points along +z,
// u = -0.5 * 0.3 = -0.15; centre gets -0.15 z, each neighbour -0.333 * -0.15 = 0.04995 z.
TEST(VseprPasses, PlanarityPushesATrigonalCentreIntoItsNeighboursPlane) {
    const Positions p = {{0, 0, 0.3}, {1, 0, 0}, {-0.5, 0.8, 0}, {-0.5, -0.8, 0}};
    const NeighbourLists three(4, {{0, 1, 1.0}, {0, 2, 1.0}, {0, 3, 1.0}});
    const std::vector<Geometry> trig = {Geometry::Trigonal, Geometry::Linear, Geometry::Linear, Geometry::Linear};
    Positions f = zeros(4);
    apply_planarity_constraints(p, f, three, trig);
    expect_vec(f[0], {0, 0, -0.15}, "centre");
    for (int k = 1; k < 4; ++k) expect_vec(f[k], {0, 0, 0.04995}, "neighbour");

    // Only trigonal centres with exactly three neighbours feel it.
    const std::vector<Geometry> tet = {Geometry::Tetrahedral, Geometry::Linear, Geometry::Linear, Geometry::Linear};
    const NeighbourLists two(4, {{0, 1, 1.0}, {0, 2, 1.0}});
    for (const auto& [nb, g] : {std::pair{&three, &tet}, std::pair{&two, &trig}}) {
        Positions none = zeros(4);
        apply_planarity_constraints(p, none, *nb, *g);
        for (const auto& v : none) expect_vec(v, Vector3d::Zero(), "no planarity force");
    }
}

// i = (0,1,0), j = 0, k = (1,0,0), l = (1,0,1): dihedral 90 degrees. nA = (j - i) x b = +z,
// nB = b x (l - k) = -y, s = (z x -y) . x = 1, G = 0.05.
TEST(VseprPasses, TorsionAcrossDoubleBondsBetweenTrigonalAtoms) {
    const Positions p = {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    const std::vector<Geometry> trig(4, Geometry::Trigonal);
    struct Case { double order; std::vector<Geometry> g; double scale; };
    const Case cases[] = {
        {2.0, trig, 1.0},
        {1.5, trig, 1.0},
        {1.49, trig, 0.0},
        {2.0, {Geometry::Trigonal, Geometry::Tetrahedral, Geometry::Trigonal, Geometry::Trigonal}, 0.0},
    };
    for (const auto& c : cases) {
        const std::vector<Bond> bonds = {{0, 1, 1.0}, {1, 2, c.order}, {2, 3, 1.0}};
        const NeighbourLists nb(4, bonds);
        Positions f = zeros(4);
        apply_torsion_constraints(p, f, bonds, nb, c.g);
        const double g = 0.05 * c.scale;
        expect_vec(f[0], {0, 0, -g}, "i");
        expect_vec(f[1], {0, 0, g}, "j");
        expect_vec(f[2], {0, g, 0}, "k");
        expect_vec(f[3], {0, -g, 0}, "l");
    }
    // Cis and trans arrangements have zero sine: nothing moves.
    for (double lz : {1.0, -1.0}) {
        const Positions flat = {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, lz, 0}};
        const std::vector<Bond> bonds = {{0, 1, 1.0}, {1, 2, 2.0}, {2, 3, 1.0}};
        Positions f = zeros(4);
        apply_torsion_constraints(flat, f, bonds, NeighbourLists(4, bonds), trig);
        for (const auto& v : f) expect_vec(v, Vector3d::Zero(), "planar");
    }
}

// Atoms 0 and 3 along x at distance r; 1.0 Å gives 0.8 * 0.2^2 = 0.032 each.
TEST(VseprPasses, RepulsionBetweenAtomsMoreThanTwoBondsApart) {
    struct Case { double r; std::vector<Bond> bonds; double magnitude; };
    const std::vector<Bond> chain = {{0, 1, 1.0}, {1, 2, 1.0}, {2, 3, 1.0}};
    const Case cases[] = {
        {1.0, chain, 0.032},
        {1.0, {}, 0.032},
        {0.5, chain, 0.8 * 0.7 * 0.7},
        {1.2, chain, 0.0},
        {0.01, chain, 0.0},
        {1.0, {{0, 3, 1.0}}, 0.0},                        // bonded
        {1.0, {{0, 1, 1.0}, {3, 1, 1.0}}, 0.0},           // share a neighbour
    };
    for (PairSearch search : {PairSearch::AllPairs, PairSearch::Grid}) {
        for (const auto& c : cases) {
            const Positions p = {{0, 0, 0}, {0, 5, 0}, {0, 10, 0}, {c.r, 0, 0}};
            Positions f = zeros(4);
            ClosePairFinder finder;
            apply_repulsion_constraints(p, f, NeighbourLists(4, c.bonds), finder, search);
            expect_vec(f[0], {-c.magnitude, 0, 0}, "atom 0");
            expect_vec(f[3], {c.magnitude, 0, 0}, "atom 3");
        }
    }
}
