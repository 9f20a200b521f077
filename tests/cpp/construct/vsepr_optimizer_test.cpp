#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <Eigen/Geometry>

#include "alkane_chain.hpp"
#include "zolt/construct/vsepr_optimizer.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using namespace zolt::construct;
using Eigen::Vector3d;

namespace {

MoleculeTemplate molecule(const std::vector<const char*>& elements, const std::vector<Bond>& bonds) {
    MoleculeTemplate m;
    for (const char* e : elements) {
        Atom a;
        a.element = e;
        m.atoms.push_back(a);
    }
    m.bonds = bonds;
    return m;
}

double distance(const MoleculeTemplate& m, std::size_t a, std::size_t b) {
    return (m.atoms[a].position - m.atoms[b].position).norm();
}

double angle_deg(const MoleculeTemplate& m, std::size_t a, std::size_t c, std::size_t b) {
    const Vector3d u = m.atoms[a].position - m.atoms[c].position;
    const Vector3d v = m.atoms[b].position - m.atoms[c].position;
    return std::acos(u.dot(v) / (u.norm() * v.norm())) * 180.0 / std::numbers::pi;
}

// Ethane: carbons 0, 1; hydrogens 2-4 on carbon 0 and 5-7 on carbon 1.
MoleculeTemplate ethane() {
    return molecule({"C", "C", "H", "H", "H", "H", "H", "H"},
                    {{0, 1, 1.0}, {0, 2, 1.0}, {0, 3, 1.0}, {0, 4, 1.0}, {1, 5, 1.0}, {1, 6, 1.0}, {1, 7, 1.0}});
}

const VseprOptimizer kStandard{1500, 0.15};

}  // namespace

TEST(VseprOptimizer, ZeroSweepsOnlyPlacesAtomsAtTheOrigin) {
    MoleculeTemplate m = molecule({"C", "C", "C", "C", "C"}, {{0, 1, 1.0}});
    m.atoms[2].position = {0.03, 0.0, 0.0};   // 0.0009 Å^2: counts as at the origin
    m.atoms[3].position = {0.032, 0.0, 0.0};  // 0.001024 Å^2: stays
    m.atoms[4].position = {5.0, -2.0, 0.25};
    VseprOptimizer{0, 0.15}.optimize(m.atoms, m.bonds);
    EXPECT_EQ(m.atoms[0].position, Vector3d(1.0, 0.0, 1.0));
    EXPECT_EQ(m.atoms[1].position, Vector3d(std::cos(1.1), std::sin(1.3), std::cos(1.7)));
    EXPECT_EQ(m.atoms[2].position, Vector3d(std::cos(2.2), std::sin(2.6), std::cos(3.4)));
    EXPECT_EQ(m.atoms[3].position, Vector3d(0.032, 0.0, 0.0));
    EXPECT_EQ(m.atoms[4].position, Vector3d(5.0, -2.0, 0.25));

    std::vector<Atom> none;
    kStandard.optimize(none, {});
    EXPECT_TRUE(none.empty());
}

// H2 along x from 1.0 Å, target 0.62 Å. Sweep 0 (step 0.15): force 1.2 (1.0 - 0.62) = 0.456 inward,
// each atom moves 0.0684 -> 0.8632 Å apart. Sweep 1 of 2 (step 0.15 exp(-1.5) = 0.03346952402226447):
// force 1.2 (0.8632 - 0.62) = 0.29184, move 0.009767746... -> atom 0 at x = 1.0781677458906578.
TEST(VseprOptimizer, StepShrinksExponentiallyOverTheRun) {
    MoleculeTemplate m = molecule({"H", "H"}, {{0, 1, 1.0}});
    m.atoms[0].position = {1, 1, 1};
    m.atoms[1].position = {2, 1, 1};
    VseprOptimizer{2, 0.15}.optimize(m.atoms, m.bonds);
    EXPECT_NEAR(m.atoms[0].position.x(), 1.0781677458906578, 1e-14);
    EXPECT_NEAR(m.atoms[1].position.x(), 1.9218322541093422, 1e-14);
    EXPECT_EQ(m.atoms[0].position.y(), 1.0);
    EXPECT_EQ(m.atoms[1].position.z(), 1.0);
}

TEST(VseprOptimizer, EthaneFromTheOriginRelaxesToTetrahedralCentres) {
    MoleculeTemplate first = ethane();
    MoleculeTemplate second = ethane();
    kStandard.optimize(first.atoms, first.bonds);
    kStandard.optimize(second.atoms, second.bonds);
    for (std::size_t k = 0; k < first.atoms.size(); ++k) EXPECT_EQ(first.atoms[k].position, second.atoms[k].position);

    EXPECT_NEAR(distance(first, 0, 1), 1.52, 0.05);
    for (std::size_t h = 2; h < 8; ++h) EXPECT_NEAR(distance(first, h < 5 ? 0 : 1, h), 1.07, 0.05) << h;
    for (const auto& [a, c, b] : {std::array<std::size_t, 3>{2, 0, 3}, {3, 0, 4}, {2, 0, 1}, {5, 1, 7}, {6, 1, 0}}) {
        EXPECT_NEAR(angle_deg(first, a, c, b), 109.4712, 3.0) << a << "-" << c << "-" << b;
    }
}

TEST(VseprOptimizer, TrigonalCentresComeOutPlanar) {
    // Every trigonal centre ends in the plane of its three neighbours: its three angles add up to
    // 360 degrees. The torsion forces of the four H-C=C-H quadruples of ethylene cancel for a
    // symmetric twist about the double bond, so the two CH2 planes need not coincide; neither need
    // a benzene ring be flat. The force-field relaxation that follows removes both.
    // Ethylene: C0=C1, hydrogens 2, 3 on C0 and 4, 5 on C1.
    MoleculeTemplate ethylene = molecule({"C", "C", "H", "H", "H", "H"},
                                         {{0, 1, 2.0}, {0, 2, 1.0}, {0, 3, 1.0}, {1, 4, 1.0}, {1, 5, 1.0}});
    kStandard.optimize(ethylene.atoms, ethylene.bonds);
    EXPECT_NEAR(distance(ethylene, 0, 1), 1.3376, 0.05);
    for (const auto& [c, o, h1, h2] : {std::array<std::size_t, 4>{0, 1, 2, 3}, {1, 0, 4, 5}}) {
        EXPECT_NEAR(distance(ethylene, c, h1), 1.07, 0.05);
        EXPECT_NEAR(angle_deg(ethylene, h1, c, h2), 120.0, 3.0) << c;
        EXPECT_NEAR(angle_deg(ethylene, h1, c, o), 120.0, 3.0) << c;
        EXPECT_NEAR(angle_deg(ethylene, h1, c, h2) + angle_deg(ethylene, h1, c, o) + angle_deg(ethylene, h2, c, o),
                    360.0, 1.0) << c;
    }

    // Benzene: ring carbons 0-5 with aromatic bonds, hydrogen 6 + k on carbon k.
    MoleculeTemplate benzene = molecule({"C", "C", "C", "C", "C", "C", "H", "H", "H", "H", "H", "H"}, {});
    for (std::uint64_t k = 0; k < 6; ++k) {
        benzene.bonds.push_back({k, (k + 1) % 6, 1.5});
        benzene.bonds.push_back({k, k + 6, 1.0});
    }
    kStandard.optimize(benzene.atoms, benzene.bonds);
    for (std::size_t k = 0; k < 6; ++k) {
        const std::size_t prev = (k + 5) % 6, next = (k + 1) % 6, h = k + 6;
        EXPECT_NEAR(distance(benzene, k, next), 1.3984, 0.05) << k;
        EXPECT_NEAR(distance(benzene, k, h), 1.07, 0.05) << k;
        const double sum = angle_deg(benzene, prev, k, next) + angle_deg(benzene, prev, k, h) +
                           angle_deg(benzene, next, k, h);
        EXPECT_NEAR(sum, 360.0, 1.0) << k;
    }
}

TEST(VseprOptimizer, UnknownAttachmentAtomAimsAtItsLargeRadius) {
    // R-CH3: R has radius 150 pm, so R-C aims at (150 + 76) / 100 = 2.26 Å.
    MoleculeTemplate m = molecule({"R", "C", "H", "H", "H"}, {{0, 1, 1.0}, {1, 2, 1.0}, {1, 3, 1.0}, {1, 4, 1.0}});
    kStandard.optimize(m.atoms, m.bonds);
    EXPECT_NEAR(distance(m, 0, 1), 2.26, 0.05);
}

TEST(VseprOptimizer, GridAndAllPairsGiveTheSameCoordinates) {
    const MoleculeTemplate chain = fixtures::alkane_chain(33);  // 101 atoms: the grid is used by default
    ASSERT_GE(chain.atoms.size(), kGridMinAtoms);
    // Fold the chain into a coil so that atoms far apart along it come close.
    MoleculeTemplate start = chain;
    for (std::size_t k = 0; k < start.atoms.size(); ++k) {
        const Vector3d p = chain.atoms[k].position;
        const double phi = p.x() / 6.0;
        start.atoms[k].position = Vector3d(4.0 * std::cos(phi) + p.y(), 4.0 * std::sin(phi), p.z() + 0.5 * p.x());
    }
    MoleculeTemplate grid = start, all = start, automatic = start;
    const VseprOptimizer run{300, 0.15};
    run.optimize(grid.atoms, grid.bonds, PairSearch::Grid);
    run.optimize(all.atoms, all.bonds, PairSearch::AllPairs);
    run.optimize(automatic.atoms, automatic.bonds);
    double moved = 0.0;
    for (std::size_t k = 0; k < start.atoms.size(); ++k) {
        EXPECT_NEAR((grid.atoms[k].position - all.atoms[k].position).norm(), 0.0, 1e-9) << k;
        EXPECT_EQ(automatic.atoms[k].position, grid.atoms[k].position) << k;
        moved = std::max(moved, (grid.atoms[k].position - start.atoms[k].position).norm());
    }
    EXPECT_GT(moved, 0.1);
}

TEST(VseprOptimizer, BondToAMissingAtomIsAnInternalFault) {
    MoleculeTemplate m = molecule({"C", "C"}, {{0, 2, 1.0}});
    EXPECT_THROW(kStandard.optimize(m.atoms, m.bonds), InternalFault);
}
