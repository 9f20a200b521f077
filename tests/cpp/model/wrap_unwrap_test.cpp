#include <gtest/gtest.h>

#include "zolt/model/wrap_unwrap.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;

namespace {

System with_atoms(const Eigen::Matrix3d& cell, const std::vector<Eigen::Vector3d>& positions,
                  const std::vector<Bond>& bonds = {}) {
    System s = System::with_cell(cell);
    for (const auto& r : positions) {
        Atom a;
        a.position = r;
        s.atoms.push_back(a);
    }
    s.bonds = bonds;
    return s;
}

Eigen::Matrix3d cube(double edge) { return Eigen::Vector3d::Constant(edge).asDiagonal(); }

void expect_positions(const System& s, const std::vector<Eigen::Vector3d>& expected, const char* what) {
    ASSERT_EQ(s.atoms.size(), expected.size()) << what;
    for (std::size_t a = 0; a < expected.size(); ++a) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.atoms[a].position[k], expected[a][k], 1e-12) << what << " atom " << a;
    }
}

}  // namespace

TEST(Wrap, FractionalCoordinatesModuloOne) {
    // a = (10,0,0), b = (2,8,0), c = (1,1,9); r = f0 a + f1 b + f2 c.
    Eigen::Matrix3d cell;
    cell << 10, 2, 1, 0, 8, 1, 0, 0, 9;
    struct Case { const char* name; Eigen::Vector3d before, after; };
    const Case cases[] = {
        // f (-0.25, 1.5, 0) -> (0.75, 0.5, 0): 7.5 + 1 along x, 4 along y.
        {"negative and above one", {0.5, 12, 0}, {8.5, 4, 0}},
        {"origin stays", {0, 0, 0}, {0, 0, 0}},
        // f (0.4, 0.25, 0.5) is inside.
        {"inside stays", {5, 2.5, 4.5}, {5, 2.5, 4.5}},
        // f (2.5, -1.25, 3.25) -> (0.5, 0.75, 0.25).
        {"several cells away", {25.75, -6.75, 29.25}, {6.75, 6.25, 2.25}},
    };
    std::vector<Eigen::Vector3d> before, after;
    for (const auto& c : cases) {
        before.push_back(c.before);
        after.push_back(c.after);
    }
    System s = with_atoms(cell, before);
    wrap(s);
    expect_positions(s, after, "wrap");
}

TEST(Unwrap, MakesBondedMoleculesWhole) {
    struct Case {
        const char* name;
        std::vector<Eigen::Vector3d> before;
        std::vector<Bond> bonds;
        std::vector<Eigen::Vector3d> after;
    };
    const Case cases[] = {
        {"chain across the x face: the first atom stays",
         {{9.5, 5, 5}, {0.5, 5, 5}, {1.5, 5, 5}}, {{0, 1, 1}, {1, 2, 1}},
         {{9.5, 5, 5}, {10.5, 5, 5}, {11.5, 5, 5}}},
        {"no bonds: nothing moves, not even atoms outside the cell",
         {{-3, 5, 5}, {12, 5, 5}}, {},
         {{-3, 5, 5}, {12, 5, 5}}},
        // Ring 0-1-2-3-0. Atom 0 places 1 (at 3) and 3 (at -3); 3 was pushed last, so atom 2
        // is reached through 3: 4.5 - (-3) = 7.5 has image -2.5, giving -5.5 (through 1 it
        // would stay at 4.5). The closing bond 1-2 is not adjusted.
        {"last in, first out", {{0, 0, 0}, {3, 0, 0}, {4.5, 0, 0}, {-3, 0, 0}},
         {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1}},
         {{0, 0, 0}, {3, 0, 0}, {-5.5, 0, 0}, {-3, 0, 0}}},
        // Second molecule 2-3: its lowest atom stays, 3 follows it through the face.
        {"each component keeps its first atom", {{1, 1, 1}, {9, 1, 1}, {9.8, 2, 2}, {0.1, 2, 9.9}},
         {{3, 2, 1}, {0, 1, 1}},
         {{1, 1, 1}, {-1, 1, 1}, {9.8, 2, 2}, {10.1, 2, -0.1}}},
    };
    for (const auto& c : cases) {
        System s = with_atoms(cube(10), c.before, c.bonds);
        unwrap(s);
        expect_positions(s, c.after, c.name);
    }
    System empty = System::with_cell(cube(10));
    unwrap(empty);
    EXPECT_TRUE(empty.atoms.empty());
}

TEST(Unwrap, BondIndexOutOfRangeIsAnInternalFaultAndMovesNothing) {
    System s = with_atoms(cube(10), {{9.5, 0, 0}, {0.5, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
    EXPECT_THROW(unwrap(s), InternalFault);
    EXPECT_EQ(s.atoms[1].position.x(), 0.5);
}

// A ring is whole after unwrap unless it closes through the cell: three atoms 1 Å apart along x
// in a 3 Å cell, bonded 0-1, 1-2, 2-0, are an endless chain, not a molecule.
TEST(Unwrap, RingsClosingThroughTheCellAreNotNearestImages) {
    System ring = with_atoms(cube(10.0), {{9.5, 5, 5}, {0.5, 5, 5}, {0.5, 6, 5}},
                             {{0, 1}, {1, 2}, {2, 0}});
    unwrap(ring);
    EXPECT_TRUE(bonds_are_nearest_images(ring));
    System endless = with_atoms(cube(3.0), {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}}, {{0, 1}, {1, 2}, {2, 0}});
    unwrap(endless);
    EXPECT_FALSE(bonds_are_nearest_images(endless));
}
