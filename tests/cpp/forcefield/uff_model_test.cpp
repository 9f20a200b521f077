#include <cmath>

#include <gtest/gtest.h>

#include "ff_test_support.hpp"
#include "zolt/forcefield/model_evaluation.hpp"
#include "zolt/forcefield/uff_model.hpp"

namespace zolt::forcefield {
namespace {

using test::TestMolecule;
using test::Vec3;

// 4-pentenenitrile, N#C-CH2-CH2-CH=CH2: a linear centre (the nitrile carbon), two sp3 carbons
// with a torsion between them, two planar sp2 centres and charges.
TestMolecule pentenenitrile() {
    return TestMolecule{
        {"N", "C", "C", "C", "C", "C", "H", "H", "H", "H", "H", "H", "H"},
        {{0.00, 0.00, 0.00}, {1.16, 0.02, 0.00}, {2.62, 0.00, 0.05}, {3.10, 1.40, 0.30}, {4.60, 1.50, 0.20},
         {5.30, 2.60, 0.10}, {2.98, -0.50, 0.90}, {2.98, -0.60, -0.80}, {2.70, 1.90, 1.20}, {2.80, 2.00, -0.50},
         {5.10, 0.55, 0.35}, {6.40, 2.50, 0.05}, {4.85, 3.60, -0.10}},
        {{0, 1, 3.0f}, {1, 2, 1.0f}, {2, 3, 1.0f}, {3, 4, 1.0f}, {4, 5, 2.0f}, {2, 6, 1.0f}, {2, 7, 1.0f},
         {3, 8, 1.0f}, {3, 9, 1.0f}, {4, 10, 1.0f}, {5, 11, 1.0f}, {5, 12, 1.0f}},
        {-0.3, 0.2, 0.0, -0.05, -0.1, -0.15, 0.06, 0.06, 0.05, 0.05, 0.06, 0.06, 0.06}};
}

// The model's bonded terms, evaluated by the model evaluation, are the UFF evaluation's: the same
// energies by term and the same forces (the geometry is far from UFF's force caps).
TEST(UffModel, ReproducesTheBondedTermsOfTheEvaluation) {
    TestMolecule molecule = pentenenitrile();
    test::jitter(molecule.positions, 0.08, 7);
    TypedSystem system = test::make_system(molecule);
    const ForceFieldModel m = uff_model(system);
    const EnergyTerms e = system.compute_bonded_forces(1);
    std::vector<Vec3> forces;
    const EnergyTerms got = evaluate_model(m, system.cell, molecule.positions, nullptr, 6.0, 1, forces);

    EXPECT_EQ(m.bonds.size(), 12u);
    EXPECT_EQ(m.fourier_angles.size(), 19u);  // 1 + 1 + 6 + 6 + 3 + 3 neighbour pairs at the six heavy atoms
    EXPECT_EQ(m.torsions.size(), 9u);         // only the sp3-sp3 bond has a barrier: 3 x 3 dihedrals
    EXPECT_EQ(m.plane_restraints.size(), 2u);  // the two sp2 carbons
    EXPECT_NEAR(got.bond, e.bond, 1e-9 * std::abs(e.bond));
    EXPECT_NEAR(got.angle, e.angle, 1e-9 * std::abs(e.angle));
    EXPECT_NEAR(got.out_of_plane, e.out_of_plane, 1e-9 * std::abs(e.out_of_plane));
    EXPECT_NEAR(got.torsion, e.torsion, 1e-9 * std::abs(e.torsion));
    EXPECT_GT(got.out_of_plane, 0.0);
    for (std::size_t a = 0; a < forces.size(); ++a) EXPECT_LT((forces[a] - system.atoms[a].force).norm(), 1e-8) << a;

    // The nitrile carbon is the one linear centre.
    std::size_t linear = 0;
    for (const auto& a : m.fourier_angles) linear += a.linear && a.atoms[1] == 1 ? 1 : 0;
    EXPECT_EQ(linear, 1u);
    // Barrier 2.119 kcal/mol of C_3 on both sides: V = 5 * 2.119, k = V / 2, n = 3, phase 0.
    EXPECT_EQ(m.torsions[0].cosines, (std::vector<Cosine>{{0.5 * 5.0 * 2.119, 3, 0.0}}));
}

TEST(UffModel, LennardJonesParametersGiveTheUffWell) {
    TypedSystem system = test::make_system(pentenenitrile());
    const ForceFieldModel m = uff_model(system);
    ASSERT_EQ(m.atom_types.size(), 5u);  // N_1, C_1, C_3, C_R, H_
    EXPECT_EQ(m.atom_types[0].label, "N_1");
    EXPECT_NEAR(m.atom_types[0].mass, 14.007, 1e-3);
    for (std::size_t i = 0; i < m.atom_types.size(); ++i) {
        for (std::size_t j = 0; j < m.atom_types.size(); ++j) {
            // At r = sqrt(x_I x_J) the 12-6 form 4 eps ((s/r)^12 - (s/r)^6) is -sqrt(D_I D_J).
            const auto& pi = *get_uff_params(m.atom_types[i].label);
            const auto& pj = *get_uff_params(m.atom_types[j].label);
            const double r = std::sqrt(pi.vdw_distance * pj.vdw_distance);
            const double q6 = std::pow(m.sigma(i, j) / r, 6);
            EXPECT_NEAR(4.0 * m.epsilon(i, j) * (q6 * q6 - q6), -std::sqrt(pi.vdw_depth * pj.vdw_depth), 1e-12);
        }
    }
    EXPECT_EQ(m.pairs.mixing, MixingRule::Geometric);
    EXPECT_DOUBLE_EQ(m.pairs.lj_13, 0.1);
    EXPECT_DOUBLE_EQ(m.pairs.lj_14, 0.5);
    EXPECT_DOUBLE_EQ(m.electrostatics.factor, 0.5);
}

TEST(UffModel, AtomWithoutParametersIsNamed) {
    TestMolecule molecule{{"C", "Lr"}, {{0, 0, 0}, {2, 0, 0}}, {{0, 1, 1.0f}}, {}};
    TypedSystem system = test::make_system(molecule);
    try {
        uff_model(system);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Atom 2 (Lr) has the UFF label 'Lr_', which has no UFF parameters");
    }
}

}  // namespace
}  // namespace zolt::forcefield
