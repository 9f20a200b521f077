#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "zolt/charges/gasteiger_solver.hpp"
#include "zolt/charges/partial_charges.hpp"

using namespace zolt;
using charges::GasteigerSolver;

namespace {

Atom atom(const std::string& element, float formal_charge = 0.0f) {
    Atom a;
    a.element = element;
    a.formal_charge = formal_charge;
    return a;
}

// A centre atom (index 0) carrying `n_h` hydrogens.
MoleculeTemplate hydride(const std::string& centre, std::size_t n_h, float formal_charge = 0.0f) {
    MoleculeTemplate m;
    m.atoms.push_back(atom(centre, formal_charge));
    for (std::size_t k = 1; k <= n_h; ++k) {
        m.atoms.push_back(atom("H"));
        m.bonds.push_back({0, k, 1.0});
    }
    return m;
}

// Benzene: six ring carbons (0-5) with hydrogens 6-11; ring bonds of the given orders.
MoleculeTemplate benzene(const std::vector<double>& ring_orders) {
    MoleculeTemplate m;
    for (int k = 0; k < 6; ++k) m.atoms.push_back(atom("C"));
    for (int k = 0; k < 6; ++k) m.atoms.push_back(atom("H"));
    for (std::uint64_t k = 0; k < 6; ++k) {
        m.bonds.push_back({k, (k + 1) % 6, ring_orders[k]});
        m.bonds.push_back({k, k + 6, 1.0});
    }
    return m;
}

double sum_of_charges(const MoleculeTemplate& m) {
    double s = 0.0;
    for (const Atom& a : m.atoms) s += a.charge;
    return s;
}

}  // namespace

// In the first iteration every hydrogen starts at chi = 7.17 with chi+ = 7.17 + 6.24 - 0.56 = 12.85,
// and each of these centres is more electronegative at zero charge (its `a` exceeds 7.17). Each
// hydrogen therefore gives t = (a_X - 7.17) / 12.85 and the centre ends at -n t. The expected `a`
// comes from the centre's element and the class its bond count selects.
TEST(GasteigerSolver, FirstIterationFollowsElementAndHybridisation) {
    struct Case { const char* centre; std::size_t n_h; double a; };
    const Case cases[] = {
        {"C", 4, 7.98},  {"C", 5, 7.98},  {"C", 3, 8.79},  {"C", 2, 10.39}, {"C", 1, 10.39},
        {"N", 3, 11.54}, {"N", 2, 12.87}, {"N", 1, 15.68}, {"O", 2, 14.12}, {"O", 1, 17.07},
        {"S", 2, 10.14}, {"S", 1, 10.88}, {"P", 3, 8.9},   {"P", 1, 8.9},   {"F", 1, 14.66},
        {"Cl", 1, 10.18}, {"cl", 1, 10.18}, {"Br", 1, 9.9}, {"I", 1, 8.85},
    };
    const GasteigerSolver one{1, 0.5};
    for (const auto& c : cases) {
        const MoleculeTemplate m = hydride(c.centre, c.n_h);
        const std::vector<double> q = one.compute_charges(m.atoms, m.bonds);
        const double t = (c.a - 7.17) / 12.85;
        EXPECT_NEAR(q[0], -static_cast<double>(c.n_h) * t, 1e-12) << c.centre << c.n_h;
        for (std::size_t k = 1; k <= c.n_h; ++k) EXPECT_NEAR(q[k], t, 1e-12) << c.centre << c.n_h;
    }
    // A bond from an atom to itself counts once: with two hydrogens the carbon has three bonds (sp2,
    // a = 8.79), and the self-bond moves nothing since both ends have the same electronegativity.
    MoleculeTemplate m = hydride("C", 2);
    m.bonds.push_back({0, 0, 1.0});
    const std::vector<double> q = one.compute_charges(m.atoms, m.bonds);
    EXPECT_NEAR(q[0], -2.0 * (8.79 - 7.17) / 12.85, 1e-12);
}

TEST(GasteigerSolver, TransferUsesTheDonorsUnitChargeElectronegativityAndDamping) {
    const GasteigerSolver one{1, 0.5};
    // C-F with a one-bond (sp) carbon: t = (14.66 - 10.39) / (10.39 + 9.45 + 0.73) = 0.2075838599902771.
    std::vector<Atom> cf = {atom("C"), atom("F")};
    std::vector<Bond> bond = {{0, 1, 1.0}};
    auto q = one.compute_charges(cf, bond);
    EXPECT_NEAR(q[0], 0.2075838599902771, 1e-12);
    EXPECT_NEAR(q[1], -0.2075838599902771, 1e-12);

    // H-F, two iterations. k=0: t0 = (14.66 - 7.17) / 12.85 = 0.5828793774319067.
    // k=1 (weight 0.5): chi_H = 7.17 + 6.24 t0 - 0.56 t0^2 = 10.61690822873927,
    // chi_F = 14.66 - 13.85 t0 + 2.31 t0^2 = 7.371939354115884; now H is the more electronegative,
    // so F (chi+ = 30.82) gives t1 = (10.6169... - 7.3719...) * 0.5 / 30.82 = 0.05264388180764739.
    // H ends at t0 - t1 = 0.5302354956242593.
    std::vector<Atom> hf = {atom("H"), atom("F")};
    q = GasteigerSolver{2, 0.5}.compute_charges(hf, bond);
    EXPECT_NEAR(q[0], 0.5302354956242593, 1e-12);
    EXPECT_NEAR(q[1], -0.5302354956242593, 1e-12);

    // Hydroxide: the formal charge is the start. chi_O(-1) (sp2, one bond) = 17.07 - 13.79 + 0.47 = 3.75
    // is below chi_H(0) = 7.17, so O (chi+ = 31.33) gives t = 3.42 / 31.33 = 0.10916054899457389.
    const MoleculeTemplate oh = hydride("O", 1, -1.0f);
    q = one.compute_charges(oh.atoms, oh.bonds);
    EXPECT_NEAR(q[0], -1.0 + 0.10916054899457389, 1e-12);
    EXPECT_NEAR(q[1], -0.10916054899457389, 1e-12);
}

TEST(GasteigerSolver, AtomsWithoutParametersAndStrayBondsMoveNoCharge) {
    const GasteigerSolver six{};
    // No bonds: the formal charges come back.
    std::vector<Atom> ions = {atom("Na", 1.0f), atom("Cl", -1.0f)};
    EXPECT_EQ(six.compute_charges(ions, {}), (std::vector<double>{1.0, -1.0}));
    // A silicon-hydrogen bond has one side without parameters; a bond to a missing atom is ignored.
    std::vector<Atom> sih = {atom("Si", 1.0f), atom("H")};
    std::vector<Bond> bonds = {{0, 1, 1.0}, {1, 7, 1.0}, {9, 0, 1.0}};
    EXPECT_EQ(six.compute_charges(sih, bonds), (std::vector<double>{1.0, 0.0}));
}

TEST(PartialCharges, MethaneIsSymmetricAndNeutral) {
    MoleculeTemplate m = hydride("C", 4);
    charges::assign_partial_charges(m);
    EXPECT_LT(m.atoms[0].charge, 0.0);
    for (std::size_t k = 1; k < 5; ++k) {
        EXPECT_GT(m.atoms[k].charge, 0.0);
        EXPECT_EQ(m.atoms[k].charge, m.atoms[1].charge);
    }
    EXPECT_NEAR(sum_of_charges(m), 0.0, 1e-12);
    // A seventh iteration is weighted 1/64 and barely moves the result.
    const auto q6 = GasteigerSolver{6, 0.5}.compute_charges(m.atoms, m.bonds);
    const auto q7 = GasteigerSolver{7, 0.5}.compute_charges(m.atoms, m.bonds);
    EXPECT_NE(q6[0], q7[0]);
    EXPECT_NEAR(q6[0], q7[0], 1e-3);
}

TEST(PartialCharges, SumEqualsTheTotalFormalCharge) {
    struct Case { const char* centre; std::size_t n_h; float formal; };
    const Case cases[] = {{"O", 1, -1.0f}, {"N", 4, 1.0f}, {"O", 2, 0.0f}, {"Si", 4, 0.0f}};
    for (const auto& c : cases) {
        MoleculeTemplate m = hydride(c.centre, c.n_h, c.formal);
        charges::assign_partial_charges(m);
        EXPECT_NEAR(sum_of_charges(m), c.formal, 1e-12) << c.centre;
    }
    // A bare silicon cluster has no parameters anywhere: every charge stays 0.
    MoleculeTemplate si;
    for (int k = 0; k < 4; ++k) si.atoms.push_back(atom("Si"));
    si.bonds = {{0, 1, 1.0}, {0, 2, 1.0}, {0, 3, 1.0}, {1, 2, 1.0}, {1, 3, 1.0}, {2, 3, 1.0}};
    charges::assign_partial_charges(si);
    for (const Atom& a : si.atoms) EXPECT_EQ(a.charge, 0.0);
}

TEST(PartialCharges, BondOrdersDoNotMatterAndSystemsMatchTemplates) {
    MoleculeTemplate aromatic = benzene({1.5, 1.5, 1.5, 1.5, 1.5, 1.5});
    MoleculeTemplate kekule = benzene({2.0, 1.0, 2.0, 1.0, 2.0, 1.0});
    charges::assign_partial_charges(aromatic);
    charges::assign_partial_charges(kekule);
    System system;
    system.atoms = kekule.atoms;
    system.bonds = kekule.bonds;
    for (Atom& a : system.atoms) a.charge = 99.0;
    charges::assign_partial_charges(system);
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(aromatic.atoms[k].charge, kekule.atoms[k].charge);
        EXPECT_EQ(system.atoms[k].charge, kekule.atoms[k].charge);
        EXPECT_DOUBLE_EQ(aromatic.atoms[k].charge, aromatic.atoms[k < 6 ? 0 : 6].charge);
    }
    EXPECT_LT(aromatic.atoms[0].charge, 0.0);

    MoleculeTemplate empty;
    charges::assign_partial_charges(empty);
    EXPECT_TRUE(empty.atoms.empty());
}
