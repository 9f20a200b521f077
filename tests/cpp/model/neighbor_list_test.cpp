#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <Eigen/Geometry>

#include "zolt/model/minimum_image.hpp"
#include "zolt/model/neighbor_list.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;

namespace {

System cube(double edge, const std::vector<Eigen::Vector3d>& positions) {
    System s = System::with_cell(Eigen::Matrix3d(Eigen::Vector3d::Constant(edge).asDiagonal()));
    for (const auto& r : positions) {
        Atom a;
        a.element = "C";
        a.position = r;
        s.atoms.push_back(a);
    }
    return s;
}

// Every pair tested, as the neighbour list is defined.
std::vector<NeighborPair> all_pairs(const System& s, double cutoff) {
    std::vector<NeighborPair> out;
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
            const Eigen::Vector3d d = minimum_image(s, s.atoms[i].position - s.atoms[j].position);
            const double d_sq = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
            if (d_sq < cutoff * cutoff) out.push_back({i, j, std::sqrt(d_sq)});
        }
    }
    return out;
}

// Smallest distance between opposite faces of the cell.
double min_height(const Eigen::Matrix3d& cell) {
    const Eigen::Matrix3d inv = cell.inverse();
    return 1.0 / std::max({inv.row(0).norm(), inv.row(1).norm(), inv.row(2).norm()});
}

}  // namespace

TEST(NeighborList, HandCases) {
    struct Case {
        const char* name;
        double edge;
        std::vector<Eigen::Vector3d> positions;
        double cutoff;
        std::vector<NeighborPair> expected;
    };
    const Case cases[] = {
        {"exactly at the cutoff is out", 10, {{1, 1, 1}, {2, 1, 1}}, 1.0, {}},
        {"just inside the cutoff", 10, {{1, 1, 1}, {2, 1, 1}}, 1.0 + 1e-12, {{0, 1, 1.0}}},
        // 0.5 and 9.5 are 1 Å apart through the x face.
        {"across a face", 10, {{0.5, 5, 5}, {9.5, 5, 5}, {5, 5, 5}}, 1.5, {{0, 1, 1.0}}},
        // 0.5 and 10.5 are the same place; -21.2 and 28.5 are 0.3 Å apart five cells away.
        {"atoms outside the cell", 10, {{0.5, 0, 0}, {10.5, 0, 0}, {-21.2, 0, 0}, {28.5, 0, 0}}, 1.5,
         {{0, 1, 0.0}, {2, 3, 0.3}}},
        {"one atom", 10, {{1, 1, 1}}, 5.0, {}},
        // A cutoff beyond the cell still counts each pair once, at its minimum image (4 Å, not 6).
        {"cutoff larger than the cell", 10, {{1, 0, 0}, {7, 0, 0}}, 100.0, {{0, 1, 4.0}}},
        {"sorted by i then j", 10, {{5, 5, 5}, {9.9, 0, 0}, {5, 5, 5.5}, {0.1, 0, 0}}, 1.0,
         {{0, 2, 0.5}, {1, 3, 0.2}}},
    };
    for (const auto& c : cases) {
        const auto got = get_neighbor_list(cube(c.edge, c.positions), c.cutoff);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t p = 0; p < got.size(); ++p) {
            EXPECT_EQ(got[p].i, c.expected[p].i) << c.name;
            EXPECT_EQ(got[p].j, c.expected[p].j) << c.name;
            EXPECT_NEAR(got[p].distance, c.expected[p].distance, 1e-12) << c.name;
        }
    }
}

TEST(NeighborList, RefusesWhatHasNoDistances) {
    const double nan = std::nan("");
    const struct { double cutoff; std::vector<Eigen::Vector3d> positions; const char* message; } cases[] = {
        {0.0, {{1, 1, 1}, {2, 1, 1}}, "The neighbour-list cutoff must be a positive number (got 0)"},
        {-1.5, {{1, 1, 1}, {2, 1, 1}}, "The neighbour-list cutoff must be a positive number (got -1.5)"},
        {nan, {{1, 1, 1}, {2, 1, 1}}, "The neighbour-list cutoff must be a positive number (got nan)"},
        // One atom of three is not anywhere: its pairs are unknown, not absent.
        {2.0, {{1, 1, 1}, {nan, 1, 1}, {1.5, 1, 1}},
         "Atom 1 has a position that is not finite (nan, 1, 1), so its neighbours are unknown"},
    };
    for (const auto& c : cases) {
        try {
            get_neighbor_list(cube(10, c.positions), c.cutoff);
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(NeighborList, SkewedCellUsesTheFractionalRoundingImage) {
    // a = (10,0,0), b = (8,2,0), c = (0,0,10); d = (1, 1.2, 0) has fractional (-0.38, 0.6, 0),
    // rounded to (-0.38, -0.4, 0): the image -0.38 a - 0.4 b = (-7, -0.8, 0), |d| = sqrt(49.64),
    // although the atoms are only sqrt(2.44) apart in space.
    Eigen::Matrix3d cell;
    cell << 10, 8, 0, 0, 2, 0, 0, 0, 10;
    System s = System::with_cell(cell);
    s.atoms.resize(2);
    s.atoms[1].position = {1, 1.2, 0};
    EXPECT_TRUE(get_neighbor_list(s, 2.0).empty());
    const auto far = get_neighbor_list(s, 7.1);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_NEAR(far[0].distance, std::sqrt(49.64), 1e-12);
}

TEST(NeighborList, MatchesAllPairsOnRandomCells) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };

    struct Shape { const char* name; double skew; bool rotate; bool left_handed; };
    const Shape shapes[] = {
        {"orthorhombic", 0.0, false, false},
        {"triclinic", 0.5, false, false},
        {"strongly skewed", 2.0, false, false},
        {"rotated triclinic", 0.7, true, false},
        {"left-handed triclinic", 0.4, false, true},
    };
    const double cutoff_over_height[] = {0.05, 0.3, 0.35, 0.42, 0.49, 0.5, 0.7, 1.3, 3.0};

    for (const auto& shape : shapes) {
        for (int trial = 0; trial < 3; ++trial) {
            Eigen::Matrix3d cell = Eigen::Matrix3d::Zero();
            for (int k = 0; k < 3; ++k) cell(k, k) = between(6.0, 20.0);
            cell(0, 1) = shape.skew * cell(0, 0) * between(-1, 1);
            cell(0, 2) = shape.skew * cell(0, 0) * between(-1, 1);
            cell(1, 2) = shape.skew * cell(1, 1) * between(-1, 1);
            if (shape.rotate) {
                const Eigen::Vector3d axis = Eigen::Vector3d(between(-1, 1), between(-1, 1), between(-1, 1)).normalized();
                cell = Eigen::AngleAxisd(between(0, 6.28), axis).toRotationMatrix() * cell;
            }
            if (shape.left_handed) cell.col(2) *= -1.0;
            System s = System::with_cell(cell);

            const std::size_t n = 300 + 100 * trial;
            for (std::size_t a = 0; a < n; ++a) {
                // Fractional coordinates well outside [0, 1), some atoms on faces, some doubled.
                Eigen::Vector3d f(between(-1.5, 2.5), between(-1.5, 2.5), between(-1.5, 2.5));
                if (a % 37 == 0) f[a % 3] = static_cast<double>(a % 4) * 0.5;
                Atom atom;
                atom.position = cell * f;
                if (a % 53 == 1) atom.position = s.atoms[a - 1].position;
                s.atoms.push_back(atom);
            }
            const double h = min_height(cell);
            for (const double ratio : cutoff_over_height) {
                const double cutoff = ratio * h;
                const auto expected = all_pairs(s, cutoff);
                const auto got = get_neighbor_list(s, cutoff);
                // Same pairs, same order, bit-identical distances.
                EXPECT_TRUE(got == expected) << shape.name << " trial " << trial << " cutoff " << ratio << " x height: "
                                             << got.size() << " pairs vs " << expected.size();
            }
        }
    }
}

TEST(NeighborList, TinyCutoffInALargeSparseCell) {
    // Bin counts follow the atom count, not edge / cutoff (which would be 1e8 bins per axis).
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(0.0, 1000.0);
    std::vector<Eigen::Vector3d> positions;
    for (int a = 0; a < 200; ++a) positions.emplace_back(coord(rng), coord(rng), coord(rng));
    positions.push_back(positions[10] + Eigen::Vector3d(3e-6, 0, 0));
    const System s = cube(1000.0, positions);
    const auto got = get_neighbor_list(s, 1e-5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].i, 10u);
    EXPECT_EQ(got[0].j, 200u);
    EXPECT_TRUE(get_neighbor_list(s, std::numeric_limits<double>::infinity()) == all_pairs(s, 1e300));
}

TEST(NeighborList, SingularCellGivesWhatAllPairsGive) {
    System s = System::with_cell(Eigen::Matrix3d::Zero());
    s.atoms.resize(3);
    s.atoms[1].position = {1, 0, 0};
    EXPECT_TRUE(get_neighbor_list(s, 5.0) == all_pairs(s, 5.0));
    EXPECT_TRUE(get_neighbor_list(s, 5.0).empty());
}

TEST(NeighborList, AtomsManyCellsAwayKeepTheirImage) {
    // 1e7 + 0.3 lies a million cells out; its image is 0.2 Å from the atom at 0.1, within the
    // few-ulp rounding of a coordinate that large. -4e6 - 0.35 has its image at 9.65, which is
    // sqrt(0.45^2 + 0.1^2) from the atom at 0.1 and 0.65 from the one at 0.3.
    const System s = cube(10, {{1e7 + 0.3, 5, 5}, {0.1, 5, 5}, {-4e6 - 0.35, 5.1, 5}});
    const auto got = get_neighbor_list(s, 0.5);
    EXPECT_TRUE(got == all_pairs(s, 0.5));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0].distance, 0.2, 1e-8);
    EXPECT_EQ(got[1].i, 1u);
    EXPECT_EQ(got[1].j, 2u);
    EXPECT_NEAR(got[1].distance, std::sqrt(0.2125), 1e-8);
}
