/*
 * Checks rounding to the nearest cell image, then distances, angles and dihedrals, against values
 * worked out by hand for a few atoms. The tests build a small System from a cell and bare
 * positions, call one measure with the mic flag on or off, and compare the result with plain
 * numbers. Atoms placed on opposite sides of a cell face make the two settings of the flag
 * disagree, so a flag that was ignored would show. The last test covers bad atom indices, which
 * must raise InternalFault with an exact message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zolt/model/geometry_measures.hpp"
#include "zolt/model/minimum_image.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;

namespace {

System atoms_in(const Eigen::Matrix3d& cell, const std::vector<Eigen::Vector3d>& positions) {
    System s = System::with_cell(cell);
    for (const auto& r : positions) {
        Atom a;
        a.position = r;
        s.atoms.push_back(a);
    }
    return s;
}

Eigen::Matrix3d cube(double edge) { return Eigen::Vector3d::Constant(edge).asDiagonal(); }

}  // namespace

TEST(MinimumImage, RoundsFractionalCoordinatesHalfAwayFromZero) {
    // 0.49999999999999994 is the largest double below 0.5: adding 0.5 and flooring would give 1
    // where std::round gives 0. 4503599627370495.5 is 2^52 - 0.5, next to the size from which
    // doubles have no fractional part.
    const double samples[] = {0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                              0.0, -0.0, 0.3, -0.3, 4503599627370495.5, -4503599627370495.5, 9007199254740993.0,
                              1e300, -1e300, INFINITY, -INFINITY};
    for (const double x : samples) {
        const double expected = std::round(x);
        EXPECT_EQ(round_half_away(x), expected) << x;
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign is compared separately; -0.3, for
        // one, must round to -0.0.
        EXPECT_EQ(std::signbit(round_half_away(x)), std::signbit(expected)) << x;
    }
    // NaN compares unequal to itself, so it cannot go through the equality loop above.
    EXPECT_TRUE(std::isnan(round_half_away(NAN)));

    const System s = atoms_in(cube(10), {});
    struct Case { Eigen::Vector3d d, image; };
    // In the last case f = (-2.1, 1.4, 0.3) rounds to (-2, 1, 0), which leaves (-0.1, 0.4, 0.3) of
    // a 10 Å edge, that is (-1, 4, 3).
    const Case cases[] = {
        {{9, 0, 0}, {-1, 0, 0}},
        {{5, 0, 0}, {-5, 0, 0}},    // f = 0.5 rounds to 1
        {{-5, 0, 0}, {5, 0, 0}},    // f = -0.5 rounds to -1
        {{-21, 14, 3}, {-1, 4, 3}},
    };
    for (const auto& c : cases) EXPECT_TRUE(minimum_image(s, c.d).isApprox(c.image)) << c.d.transpose();
}

TEST(AllDistances, WithAndWithoutMinimumImage) {
    // Two atoms 9 Å apart along x in a 10 Å cube: 9 directly, 1 through the face.
    const System s = atoms_in(cube(10), {{0.5, 1, 1}, {9.5, 1, 1}, {0.5, 4, 5}});
    const auto plain = get_all_distances(s, false);
    const auto mic = get_all_distances(s, true);
    // The result is a flat n x n table with both (i, j) and (j, i) filled and zeros on the
    // diagonal. Atoms 0 and 2 differ by (0, 3, 4), hence 5 with either setting.
    const double expected_plain[9] = {0, 9, 5, 9, 0, std::sqrt(81 + 25.0), 5, std::sqrt(81 + 25.0), 0};
    const double expected_mic[9] = {0, 1, 5, 1, 0, std::sqrt(1 + 25.0), 5, std::sqrt(1 + 25.0), 0};
    ASSERT_EQ(plain.size(), 9u);
    ASSERT_EQ(mic.size(), 9u);
    for (int e = 0; e < 9; ++e) {
        EXPECT_NEAR(plain[e], expected_plain[e], 1e-12) << e;
        EXPECT_NEAR(mic[e], expected_mic[e], 1e-12) << e;
    }
    EXPECT_TRUE(get_all_distances(atoms_in(cube(10), {}), true).empty());
}

TEST(AllDistances, SkewedCellUsesTheFractionalRoundingImage) {
    // a = (10,0,0), b = (8,2,0): d = (1, 1.2, 0) becomes -0.38 a - 0.4 b = (-7, -0.8, 0).
    Eigen::Matrix3d cell;
    // The comma initializer fills row by row, so the lattice vectors a, b, c are the columns. The
    // direct distance, sqrt(2.44), is shorter than the expected one: a search for the truly
    // nearest image would fail here.
    cell << 10, 8, 0, 0, 2, 0, 0, 0, 10;
    const auto d = get_all_distances(atoms_in(cell, {{0, 0, 0}, {1, 1.2, 0}}), true);
    EXPECT_NEAR(d[1], std::sqrt(49.64), 1e-12);
    EXPECT_NEAR(d[2], std::sqrt(49.64), 1e-12);
}

TEST(Angles, DegreesAtTheMiddleAtom) {
    const System s = atoms_in(cube(10), {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 1, 0},
                                         {9.5, 5, 5}, {0.5, 5, 5}, {1.5, 5, 5}});
    struct Case { std::array<std::uint64_t, 3> t; bool mic; double degrees; };
    const Case cases[] = {
        {{0, 1, 2}, false, 90},
        {{0, 1, 3}, false, 180},
        {{0, 1, 4}, false, 45},
        {{0, 1, 0}, false, 0},
        {{2, 1, 0}, false, 90},
        // 9.5 - 0.5 is -1 through the face: straight with mic; both arms point +x without.
        {{5, 6, 7}, true, 180},
        {{5, 6, 7}, false, 0},
    };
    std::vector<std::array<std::uint64_t, 3>> triples;
    for (const auto& c : cases) {
        const auto got = get_angles(s, std::vector{c.t}, c.mic);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0], c.degrees, 1e-9) << c.t[0] << c.t[1] << c.t[2] << " mic " << c.mic;
        // The mic flag applies to a whole call, so only the cases without it can be joined into
        // one batch. Their order fixes the indices checked below: all[1] is the 180 case and
        // all[2] the 45 case.
        if (!c.mic) triples.push_back(c.t);
    }
    // Many triples at once keep their order.
    const auto all = get_angles(s, triples, false);
    ASSERT_EQ(all.size(), triples.size());
    EXPECT_NEAR(all[1], 180, 1e-9);
    EXPECT_NEAR(all[2], 45, 1e-9);
    // Atom 1 is both the middle and an end, so one arm has zero length and no direction; the
    // answer is NaN, not an exception.
    EXPECT_TRUE(std::isnan(get_angles(s, std::vector<std::array<std::uint64_t, 3>>{{0, 1, 1}}, false)[0]));
    EXPECT_TRUE(get_angles(s, {}, true).empty());
}

TEST(Dihedrals, SignAndDegenerateCases) {
    const System s = atoms_in(cube(10), {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, -1}, {-1, 1, 0},
                                         {1, 1, 0}, {0, 2, 0},
                                         // the +90 geometry moved through the z face: l at z = 9.5
                                         {1, 5, 0.5}, {0, 5, 0.5}, {0, 6, 0.5}, {0, 6, 9.5}});
    struct Case { std::array<std::uint64_t, 4> q; bool mic; double degrees; };
    // The axis runs from atom 1 to atom 2 along +y, and atom 0 lies off it along +x. Trans must
    // come out as +180, since -180 would miss the tolerance.
    const Case cases[] = {
        {{0, 1, 2, 3}, false, 90},    // opposite to the IUPAC sign
        {{0, 1, 2, 4}, false, -90},   // mirror image
        {{0, 1, 2, 5}, false, 180},   // trans
        {{0, 1, 2, 6}, false, 0},     // cis
        {{0, 1, 2, 7}, false, 0},     // collinear last arm
        {{8, 9, 10, 11}, true, -90},  // l at z = -0.5 through the face
        {{8, 9, 10, 11}, false, 90},
    };
    for (const auto& c : cases) {
        const auto got = get_dihedrals(s, std::vector{c.q}, c.mic);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0], c.degrees, 1e-9) << c.q[0] << c.q[1] << c.q[2] << c.q[3] << " mic " << c.mic;
    }
    // A middle bond of zero length leaves no axis to turn about and gives NaN, unlike the
    // collinear last arm above, which is defined as 0.
    EXPECT_TRUE(std::isnan(get_dihedrals(s, std::vector<std::array<std::uint64_t, 4>>{{0, 1, 1, 3}}, false)[0]));
}

TEST(Measures, IndexOutOfRangeIsAnInternalFault) {
    const System s = atoms_in(cube(10), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // Returns the text of the fault, or "no fault" when nothing is thrown, so a missing check
    // shows up as a plain string mismatch.
    const auto message = [](const auto& call) -> std::string {
        try {
            call();
        } catch (const InternalFault& e) {
            return e.what();
        }
        return "no fault";
    };
    // The first triple is valid and the second holds index 3, the first value past the end for 3
    // atoms, so the check has to reach later entries as well.
    EXPECT_EQ(message([&] { get_angles(s, std::vector<std::array<std::uint64_t, 3>>{{0, 1, 2}, {0, 3, 1}}, false); }),
              "atom index 3 is out of range for a system of 3 atoms");
    EXPECT_EQ(message([&] { get_dihedrals(s, std::vector<std::array<std::uint64_t, 4>>{{0, 1, 2, 7}}, true); }),
              "atom index 7 is out of range for a system of 3 atoms");
}
