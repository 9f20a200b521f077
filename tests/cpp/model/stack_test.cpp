/*
 * Checks that stack appends the second system to the first in place. Positions move by the first
 * cell's diagonal element along the axis, bond indices and atom ids move by the first system's
 * atom count, and of the cell only that diagonal element grows. The systems are small enough to
 * work out by hand, so positions and cells are compared exactly. Other cases cover a system
 * stacked with itself, a cell with off-diagonal elements and a refused axis.
 */
#include <gtest/gtest.h>

#include "zolt/model/stack.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;

namespace {

System cube_with(double edge, std::size_t n_atoms, const std::vector<Bond>& bonds) {
    System s = System::with_cell(Eigen::Matrix3d(Eigen::Vector3d::Constant(edge).asDiagonal()));
    for (std::size_t a = 0; a < n_atoms; ++a) {
        Atom atom;
        atom.element = "C";
        atom.res_name = "MOL";
        atom.res_id = 7;
        atom.id = a;
        atom.charge = 0.25;
        atom.position = {1.0 + static_cast<double>(a), 2, 3};
        s.atoms.push_back(atom);
    }
    s.bonds = bonds;
    return s;
}

}  // namespace

TEST(Stack, AppendsShiftedCopiesAndGrowsTheCell) {
    for (const std::uint64_t axis : {0u, 1u, 2u}) {
        System left = cube_with(10, 3, {{0, 1, 1.0}, {1, 2, 2.0}});
        const System right = cube_with(6, 2, {{0, 1, 1.5}});
        stack(left, right, axis);

        ASSERT_EQ(left.atoms.size(), 5u) << axis;
        for (std::size_t a = 3; a < 5; ++a) {
            const Atom& got = left.atoms[a];
            const Atom& src = right.atoms[a - 3];
            Eigen::Vector3d expected = src.position;
            // The edge is written out because left.cell already holds the grown value, 16, by now.
            expected[static_cast<int>(axis)] += 10.0;  // this system's diagonal element
            EXPECT_EQ(got.position, expected) << axis;
            EXPECT_EQ(got.id, src.id + 3);
            EXPECT_EQ(got.res_id, 7u);
            EXPECT_EQ(got.res_name, "MOL");
            EXPECT_EQ(got.charge, 0.25);
        }
        ASSERT_EQ(left.bonds.size(), 3u);
        // Bond 0-1 of the right system becomes 3-4, since three atoms came before it.
        EXPECT_EQ(left.bonds[2].i, 3u);
        EXPECT_EQ(left.bonds[2].j, 4u);
        EXPECT_EQ(left.bonds[2].order, 1.5);

        Eigen::Vector3d diagonal(10, 10, 10);
        diagonal[static_cast<int>(axis)] = 16;
        EXPECT_EQ(left.cell, Eigen::Matrix3d(diagonal.asDiagonal())) << axis;
        // An inverse left over from before the call would give 0.1 * 16 = 1.6 on the stacked axis.
        EXPECT_TRUE((left.inv_cell * left.cell).isApprox(Eigen::Matrix3d::Identity()));
    }
}

TEST(Stack, TwoCubesAlongX) {
    // Two 10 Å cubes with one atom at x = 1 each: atoms at 1 and 11 in a 20 x 10 x 10 cell.
    System a = cube_with(10, 1, {});
    stack(a, a, 0);  // a system may be stacked with itself
    ASSERT_EQ(a.atoms.size(), 2u);
    EXPECT_EQ(a.atoms[0].position.x(), 1.0);
    EXPECT_EQ(a.atoms[1].position.x(), 11.0);
    EXPECT_EQ(a.cell.diagonal(), Eigen::Vector3d(20, 10, 10));
}

TEST(Stack, KeepsOffDiagonalElements) {
    Eigen::Matrix3d cell;
    cell << 10, 2, 1, 0, 8, 1, 0, 0, 9;
    System s = System::with_cell(cell);
    // Scaling makes the off-diagonal elements 6, 3 and 3, so adding or copying them into the first
    // cell would show.
    Eigen::Matrix3d other_cell = cell * 3;
    stack(s, System::with_cell(other_cell), 1);
    Eigen::Matrix3d expected = cell;
    expected(1, 1) = 8 + 24;
    EXPECT_EQ(s.cell, expected);
    EXPECT_TRUE((s.inv_cell * s.cell).isApprox(Eigen::Matrix3d::Identity()));
}

TEST(Stack, InvalidAxisChangesNothing) {
    System s = cube_with(10, 2, {{0, 1, 1}});
    const System other = cube_with(10, 2, {{0, 1, 1}});
    // The second value, 2^63, turns negative as a signed 64-bit number, so a signed "less than 3"
    // test would let it through.
    for (const std::uint64_t axis : {std::uint64_t{3}, std::uint64_t{1} << 63}) {
        try {
            stack(s, other, axis);
            ADD_FAILURE() << "axis " << axis << " accepted";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Invalid axis");
        }
    }
    EXPECT_EQ(s.atoms.size(), 2u);
    EXPECT_EQ(s.bonds.size(), 1u);
    EXPECT_EQ(s.cell.diagonal(), Eigen::Vector3d(10, 10, 10));
}
