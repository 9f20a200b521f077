#include <cmath>

#include <gtest/gtest.h>

#include "ff_test_support.hpp"
#include "zolt/forcefield/lammps_model.hpp"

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

double dihedral_phi(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const Vec3 n1 = (b - a).cross(c - b), n2 = (c - b).cross(d - c);
    return std::acos(std::clamp(n1.dot(n2) / (n1.norm() * n2.norm()), -1.0, 1.0));
}

double angle_theta(const Vec3& a, const Vec3& b, const Vec3& c) {
    return std::acos(std::clamp((a - b).dot(c - b) / ((a - b).norm() * (c - b).norm()), -1.0, 1.0));
}

// The energy of every exported term by the LAMMPS styles' own formulas, written out here, must
// equal our evaluation's terms.
TEST(LammpsModel, StylesReproduceTheBondedTermsOfTheEvaluation) {
    TestMolecule molecule = pentenenitrile();
    test::jitter(molecule.positions, 0.08, 7);
    TypedSystem system = test::make_system(molecule);
    const LammpsModel m = lammps_model(system);
    const EnergyTerms e = system.compute_forces_serial(6.0);
    const auto& x = molecule.positions;

    double bond = 0.0, angle = 0.0, dihedral = 0.0, improper = 0.0;
    for (const auto& b : m.bonds) {
        const LammpsBondType& t = m.bond_types[b.type];
        const double dr = (x[b.atoms[0]] - x[b.atoms[1]]).norm() - t.r0;
        bond += t.k * dr * dr;
    }
    for (const auto& a : m.angles) {
        const LammpsAngleType& t = m.angle_types[a.type];
        const double theta = angle_theta(x[a.atoms[0]], x[a.atoms[1]], x[a.atoms[2]]);
        angle += t.linear ? t.k * (1.0 + std::cos(theta))
                          : t.k * (t.c0 + t.c1 * std::cos(theta) + t.c2 * std::cos(2.0 * theta));
    }
    for (const auto& d : m.dihedrals) {
        const LammpsDihedralType& t = m.dihedral_types[d.type];
        const double phi = dihedral_phi(x[d.atoms[0]], x[d.atoms[1]], x[d.atoms[2]], x[d.atoms[3]]);
        dihedral += t.k * (1.0 + t.sign * std::cos(t.n * phi));
    }
    for (const auto& i : m.impropers) {
        const LammpsImproperType& t = m.improper_types[i.type];
        const Vec3 normal = (x[i.atoms[2]] - x[i.atoms[1]]).cross(x[i.atoms[3]] - x[i.atoms[1]]).normalized();
        const double h = normal.dot(x[i.atoms[0]] - x[i.atoms[1]]);
        improper += t.k2 * h * h + t.k4 * h * h * h * h;
    }

    EXPECT_EQ(m.bonds.size(), 12u);
    EXPECT_EQ(m.angles.size(), 19u);     // 1 + 1 + 6 + 6 + 3 + 3 neighbour pairs at the six heavy atoms
    EXPECT_EQ(m.dihedrals.size(), 9u);   // only the sp3-sp3 bond has a barrier: 3 x 3 dihedrals
    EXPECT_EQ(m.impropers.size(), 2u);   // the two sp2 carbons
    EXPECT_NEAR(bond, e.bond, 1e-9 * std::abs(e.bond));
    EXPECT_NEAR(angle, e.angle, 1e-9 * std::abs(e.angle));
    EXPECT_NEAR(improper, e.out_of_plane, 1e-9 * std::abs(e.out_of_plane));
    EXPECT_NEAR(dihedral + improper, e.torsion, 1e-9 * std::abs(e.torsion));
    EXPECT_GT(improper, 0.0);

    // The nitrile carbon is the one linear centre; its angle type uses the cosine form.
    std::size_t linear = 0;
    for (const auto& a : m.angles) linear += m.angle_types[a.type].linear && a.atoms[1] == 1 ? 1 : 0;
    EXPECT_EQ(linear, 1u);
    // Barrier 2.119 kcal/mol of C_3 on both sides: V = 5 * 2.119, K = V / 2, sign +1, n = 3.
    ASSERT_EQ(m.dihedral_types.size(), 1u);
    EXPECT_DOUBLE_EQ(m.dihedral_types[0].k, 0.5 * 5.0 * 2.119);
    EXPECT_EQ(m.dihedral_types[0].sign, 1);
    EXPECT_EQ(m.dihedral_types[0].n, 3);
}

TEST(LammpsModel, LennardJonesParametersGiveTheUffWell) {
    TypedSystem system = test::make_system(pentenenitrile());
    const LammpsModel m = lammps_model(system);
    ASSERT_EQ(m.atom_types.size(), 5u);  // N_1, C_1, C_3, C_R, H_
    EXPECT_EQ(m.atom_types[0].label, "N_1");
    EXPECT_NEAR(m.atom_types[0].mass, 14.007, 1e-3);
    for (std::size_t i = 0; i < m.atom_types.size(); ++i) {
        for (std::size_t j = 0; j < m.atom_types.size(); ++j) {
            // At r = sqrt(x_I x_J) the 12-6 form 4 eps ((s/r)^12 - (s/r)^6) is -sqrt(D_I D_J).
            const auto& pi = *m.atom_types[i].params;
            const auto& pj = *m.atom_types[j].params;
            const double r = std::sqrt(pi.vdw_distance * pj.vdw_distance);
            const double q6 = std::pow(m.sigma(i, j) / r, 6);
            EXPECT_NEAR(4.0 * m.epsilon(i, j) * (q6 * q6 - q6), -std::sqrt(pi.vdw_depth * pj.vdw_depth), 1e-12);
        }
    }
}

TEST(LammpsModel, DistinctParameterSetsShareTypes) {
    TypedSystem system = test::make_system(pentenenitrile());
    const LammpsModel m = lammps_model(system);
    // C-H bonds of the two sp3 carbons share one type, those of the sp2 carbons another.
    EXPECT_EQ(m.bonds[5].type, m.bonds[8].type);
    EXPECT_EQ(m.bonds[10].type, m.bonds[11].type);
    EXPECT_NE(m.bonds[5].type, m.bonds[10].type);
    // N#C, C-C(sp3), C-C, C-C(sp2), C=C, C(sp3)-H, C(sp2)-H.
    EXPECT_EQ(m.bond_types.size(), 7u);
}

TEST(LammpsModel, AtomWithoutParametersIsNamed) {
    TestMolecule molecule{{"C", "Lr"}, {{0, 0, 0}, {2, 0, 0}}, {{0, 1, 1.0f}}, {}};
    TypedSystem system = test::make_system(molecule);
    try {
        lammps_model(system);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Atom 2 (Lr) has the UFF label 'Lr_', which has no UFF parameters");
    }
}

}  // namespace
}  // namespace zolt::forcefield
