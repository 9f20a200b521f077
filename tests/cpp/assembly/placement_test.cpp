/*
 * Checks how whole molecules are put into a periodic cube: the numbering, the wrapping into the
 * cell, the spacing and the text printed on the way. Each test makes an empty System with cube(),
 * fills it through place(), and then inspects the atoms, the captured text or both. The edge goes
 * to both helpers and has to be the same in each. Distances are taken to the nearest periodic
 * image, because wrapping may split a molecule across the faces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <Eigen/LU>

#include "water_fixture.hpp"
#include "zolt/assembly/placement.hpp"
#include "zolt/util/random.hpp"

using namespace zolt;
using zolt::test::make_atom;
using zolt::test::water;
using assembly::MoleculeToPlace;

namespace {

// The cell matrix is diagonal, so the minimum image can be taken along each axis on its own.
System cube(double edge) { return System::with_cell(Eigen::Matrix3d(Eigen::Vector3d::Constant(edge).asDiagonal())); }

std::string place(System& s, std::vector<MoleculeToPlace> list, double edge) {
    testing::internal::CaptureStdout();
    assembly::place_molecules(s, std::move(list), Eigen::Vector3d::Constant(edge));
    return testing::internal::GetCapturedStdout();
}

TEST(Placement, EmptyListPrintsStartAndFinish) {
    System s = cube(10);
    EXPECT_EQ(place(s, {}, 10), "Starting molecule placement...\nFinished placement (Total 0 atoms).\n");
    EXPECT_TRUE(s.atoms.empty());
}

TEST(Placement, SingleMoleculeIsCentredOnTheOriginAndWrapped) {
    System s = cube(10);
    place(s, {{water(), "SOL"}}, 10);
    ASSERT_EQ(s.atoms.size(), 3u);
    // The centre of the three atoms sits on the origin, so at least one atom wrapped to the far faces;
    // minimum-image distances to the first atom keep the molecule's shape.
    const Eigen::Vector3d o = s.atoms[0].position;
    for (std::size_t k = 1; k < 3; ++k) {
        Eigen::Vector3d d = s.atoms[k].position - o;
        // Moves the difference to its nearest image: 9.5 in a 10 Å cell becomes 9.5 - 10 * 1 =
        // -0.5.
        for (int c = 0; c < 3; ++c) d[c] -= 10 * std::round(d[c] / 10);
        // Using the template's norm as the distance to the first atom takes that atom to lie at
        // the template's origin.
        EXPECT_NEAR(d.norm(), water().atoms[k].position.norm(), 1e-9);
    }
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const auto& a : s.atoms) {
        Eigen::Vector3d d = a.position;
        for (int c = 0; c < 3; ++c) d[c] -= 10 * std::round(d[c] / 10);
        centre += d / 3.0;
    }
    EXPECT_LT(centre.norm(), 1e-9);
}

TEST(Placement, NumbersNamesIdsBondsAndCellBounds) {
    System s = cube(30);
    std::vector<MoleculeToPlace> list;
    for (int k = 0; k < 20; ++k) list.push_back({water(), k < 10 ? "SOL" : "WAT"});
    const std::string out = place(s, std::move(list), 30);
    EXPECT_EQ(out.find("Warning"), std::string::npos);
    ASSERT_EQ(s.atoms.size(), 60u);
    ASSERT_EQ(s.bonds.size(), 40u);
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        const Atom& a = s.atoms[i];
        EXPECT_EQ(a.id, i);
        // Integer division groups atoms by three and numbers molecules from 1: atoms 57 to 59
        // belong to molecule 20.
        EXPECT_EQ(a.res_id, i / 3 + 1);
        EXPECT_EQ(a.res_name, i < 30 ? "SOL" : "WAT");
        const Eigen::Vector3d f = s.inv_cell * a.position;
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(f[c], 0.0);
            EXPECT_LT(f[c], 1.0);
        }
    }
    EXPECT_EQ(s.bonds[2].i, 3u);  // second molecule's bonds shifted by three atoms
    EXPECT_EQ(s.bonds[3].j, 5u);
    // Steps of three visit the first atom of each water, so the spacing is checked between those
    // atoms only.
    for (std::size_t i = 0; i < 60; i += 3) {
        for (std::size_t j = i + 3; j < 60; j += 3) {
            Eigen::Vector3d d = s.atoms[i].position - s.atoms[j].position;
            for (int c = 0; c < 3; ++c) d[c] -= 30 * std::round(d[c] / 30);
            EXPECT_GE(d.norm(), assembly::kClashDistance);
        }
    }
}

TEST(Placement, CrowdingWarnsPerMoleculeAndOnceAtTheEnd) {
    System s = cube(3);  // eight oxygens cannot keep 2.5 Å apart in a 3 Å cube
    std::vector<MoleculeToPlace> list(8, {water(), "SOL"});
    const std::string out = place(s, std::move(list), 3);
    EXPECT_NE(out.find("Warning: Possible overlap detected for molecule 8 (SOL).\n"), std::string::npos);
    EXPECT_NE(out.find("!!! Warning: Initial placement failed to resolve all overlaps. Consider lower density. !!!\n"
                       "Finished placement (Total 24 atoms).\n"),
              std::string::npos);
    EXPECT_EQ(s.atoms.size(), 24u);
}

TEST(Placement, ProgressLineAfterTwoThousandAtoms) {
    System s = cube(60);
    std::vector<MoleculeToPlace> list(834, {water(), "SOL"});  // 2502 atoms
    const std::string out = place(s, std::move(list), 60);
    EXPECT_NE(out.find("... 2001 atoms generated\n"), std::string::npos);  // 667 molecules take it past 2000
    // Searches on from just past the first match; finding nothing proves that the line was printed
    // once.
    EXPECT_EQ(out.find("atoms generated", out.find("atoms generated") + 1), std::string::npos);
}

}  // namespace
