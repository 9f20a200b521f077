#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "ff_test_support.hpp"
#include "zolt/forcefield/model_evaluation.hpp"
#include "zolt/forcefield/model_terms.hpp"

namespace zolt::forcefield {
namespace {

using test::Positions;
using test::Vec3;

constexpr double kPi = std::numbers::pi;

// Energy and forces of a model on positions in a cell, with a fresh pair list.
EnergyTerms evaluate(const ForceFieldModel& model, const UnitCell& cell, const Positions& x, double cutoff,
                     std::size_t tasks, Positions& forces) {
    std::vector<TypedBond> bonds;
    for (const auto& b : model.bonds) bonds.push_back({b.atoms[0], b.atoms[1], 1.0f});
    const PairClasses classes(Adjacency(bonds, x.size()));
    PairList list;
    list.update(x, cell, cutoff, classes, 1, tasks);
    return evaluate_model(model, cell, x, &list, cutoff, tasks, forces);
}

void expect_forces_match_gradient(const ForceFieldModel& model, const UnitCell& cell, const Positions& x,
                                  double cutoff) {
    Positions forces;
    evaluate(model, cell, x, cutoff, 1, forces);
    const Positions grad = test::numeric_gradient(
        [&](const Positions& p) {
            Positions f;
            return evaluate(model, cell, p, cutoff, 1, f).total;
        },
        x, 1e-6);
    for (std::size_t a = 0; a < x.size(); ++a) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(forces[a][c], -grad[a][c], 2e-5) << "atom " << a << " axis " << c;
    }
}

// The IUPAC dihedral: eclipsed 0, trans 180 degrees, and a right-handed turn is positive.
TEST(ModelTerms, DihedralAngleFollowsTheIupacSign) {
    const Vec3 j(0, 0, 0), k(0, 0, 1.5);
    const Vec3 i(1, 0, 0);
    struct Case {
        Vec3 l;
        double degrees;
    } cases[] = {{{1, 0, 1.5}, 0.0}, {{-1, 0, 1.5}, 180.0}, {{0, 1, 1.5}, 90.0}, {{0, -1, 1.5}, -90.0}};
    for (const Case& c : cases) {
        const DihedralGeometry g = dihedral_geometry(j - i, k - j, c.l - k);
        ASSERT_TRUE(g.valid);
        EXPECT_NEAR(std::abs(g.phi * 180.0 / kPi), std::abs(c.degrees), 1e-9);
        if (std::abs(c.degrees) == 90.0) EXPECT_NEAR(g.phi * 180.0 / kPi, c.degrees, 1e-9);
    }
    EXPECT_FALSE(dihedral_geometry(Vec3(0, 0, 1), Vec3(0, 0, 1), Vec3(1, 0, 0)).valid);
}

// Hand values: a bond stretched by 0.1 Å with k = 300 holds 300 * 0.01 = 3 kcal/mol; an angle
// 10 degrees off with k = 50 holds 50 (pi/18)^2; a cosine k (1 + cos(n phi - phase)) at phi = 90,
// n = 2, phase 180 holds k (1 + cos 0) = 2k.
TEST(ModelTerms, EnergiesMatchHandValues) {
    EXPECT_NEAR(harmonic_bond({{0, 1}, 300.0, 1.5}, Vec3(1.6, 0, 0)).energy, 3.0, 1e-12);
    const double theta = 100.0 * kPi / 180.0;
    const auto angle = harmonic_angle({{0, 1, 2}, 50.0, 110.0}, Vec3(1, 0, 0), Vec3(std::cos(theta), std::sin(theta), 0));
    EXPECT_NEAR(angle.energy, 50.0 * std::pow(kPi / 18.0, 2), 1e-10);
    const DihedralGeometry g = dihedral_geometry(Vec3(-1, 0, 0), Vec3(0, 0, 1.5), Vec3(0, 1, 0));
    const Cosine c{1.1, 2, 180.0};
    EXPECT_NEAR(cosine_series(&c, 1, g).energy, 2.2, 1e-12);
}

// The plane restraint: the centre's force is minus the gradient of k h^2 with respect to the
// centre; each neighbour takes the reaction share of it.
TEST(ModelTerms, PlaneRestraintPullsTheCentreIntoThePlane) {
    const PlaneRestraint term{{0, 1, 2, 3}, 20.0, -1.0 / 3.0};
    const Positions x = {{0.1, 0.2, 0.3}, {1.0, 0, 0}, {-0.5, 0.9, 0}, {-0.5, -0.9, 0}};
    const auto energy = [&](const Positions& p) {
        return plane_restraint(term, p[1] - p[0], p[2] - p[1], p[3] - p[1]).energy;
    };
    const auto t = plane_restraint(term, x[1] - x[0], x[2] - x[1], x[3] - x[1]);
    EXPECT_NEAR(t.energy, 20.0 * 0.09, 1e-12);  // h = 0.3
    const Positions grad = test::numeric_gradient(energy, x, 1e-6);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(t.force[0][c], -grad[0][c], 1e-6);
    for (std::size_t a = 1; a < 4; ++a) EXPECT_LT((t.force[a] + t.force[0] / 3.0).norm(), 1e-12);
}

// Every bonded form but the plane restraint, and the pair terms, in a periodic cell with molecules across its faces:
// forces are minus the gradient of the energy (the Coulomb term is shifted in force and energy).
TEST(ModelEvaluation, ForcesAreMinusTheEnergyGradient) {
    ForceFieldModel m;
    m.atom_types = {{"a", 6, 12.0, 3.4, 0.1}, {"b", 8, 16.0, 3.0, 0.2}, {"h", 1, 1.0, 2.5, 0.02}};
    // Two five-atom chains a-a-b-a-h and an ion; chain 2 straddles the cell face.
    const Positions x = {{1.0, 1.0, 1.0},  {2.4, 1.3, 1.1},  {3.0, 2.6, 1.4},  {4.4, 2.8, 1.0},  {5.0, 3.7, 1.6},
                         {9.2, 5.0, 5.0},  {10.6, 5.2, 5.3}, {0.9, 6.4, 5.1},  {2.2, 6.9, 4.6},  {2.6, 7.8, 5.3},
                         {6.0, 8.0, 8.0}};
    m.type_of = {0, 0, 1, 0, 2, 0, 0, 1, 0, 2, 1};
    m.charges = {-0.2, 0.1, -0.4, 0.3, 0.2, -0.2, 0.1, -0.4, 0.3, 0.2, 1.0};
    for (std::size_t base : {0u, 5u}) {
        m.bonds.push_back({{base, base + 1}, 300.0, 1.5});
        m.bonds.push_back({{base + 1, base + 2}, 320.0, 1.43});
        m.bonds.push_back({{base + 2, base + 3}, 320.0, 1.43});
        m.bonds.push_back({{base + 3, base + 4}, 340.0, 1.09});
        m.harmonic_angles.push_back({{base, base + 1, base + 2}, 60.0, 109.5});
        m.fourier_angles.push_back({{base + 1, base + 2, base + 3}, false, 50.0, 0.6, 0.4, 0.3});
        m.fourier_angles.push_back({{base + 2, base + 3, base + 4}, true, 30.0, 0, 0, 0});
        m.torsions.push_back({{base, base + 1, base + 2, base + 3}, {{0.3, 3, 0.0}, {0.5, 1, 180.0}}});
        m.torsions.push_back({{base + 1, base + 2, base + 3, base + 4}, {{0.2, 2, 45.0}}});
        m.impropers.push_back({{base, base + 2, base + 1, base + 3}, {1.1, 2, 180.0}});
    }
    const UnitCell cell = UnitCell::new_triclinic(Eigen::Vector3d(11.0, 12.0, 13.0).asDiagonal());
    expect_forces_match_gradient(m, cell, x, 5.0);
    expect_forces_match_gradient(m, UnitCell::none(), x, 5.0);
    m.pairs.taper_start = 0.8;  // pairs between 4 and 5 Å switched off smoothly
    m.electrostatics.factor = 0.5;
    m.pairs.mixing = MixingRule::Geometric;
    expect_forces_match_gradient(m, cell, x, 5.0);

    // The split over tasks sums the same terms.
    Positions serial, parallel;
    const EnergyTerms one = evaluate(m, cell, x, 5.0, 1, serial);
    const EnergyTerms three = evaluate(m, cell, x, 5.0, 3, parallel);
    EXPECT_NEAR(one.total, three.total, 1e-10);
    EXPECT_NEAR(one.vdw, three.vdw, 1e-10);
    for (std::size_t a = 0; a < x.size(); ++a) EXPECT_LT((serial[a] - parallel[a]).norm(), 1e-10);
    EXPECT_GT(one.out_of_plane, 0.0);
    EXPECT_GT(one.torsion, one.out_of_plane);
}

// A pair at the Lennard-Jones minimum 2^(1/6) sigma holds -epsilon; 1-4 pairs scale by the
// rules; Lorentz-Berthelot mixes sigma arithmetically; an opposite pair of charges just inside
// the cutoff holds almost nothing, since the shifted-force form vanishes there with its force.
TEST(ModelEvaluation, PairTermsFollowTheRules) {
    ForceFieldModel m;
    m.atom_types = {{"p", 6, 12.0, 3.0, 0.2}, {"q", 6, 12.0, 4.0, 0.05}};
    m.type_of = {0, 1};
    m.charges = {0.0, 0.0};
    const double sigma = 3.5, eps = std::sqrt(0.2 * 0.05);
    const Positions x = {{0, 0, 0}, {std::pow(2.0, 1.0 / 6.0) * sigma, 0, 0}};
    Positions f;
    EXPECT_NEAR(evaluate(m, UnitCell::none(), x, 9.0, 1, f).vdw, -eps, 1e-12);
    EXPECT_LT(f[0].norm(), 1e-10);

    m.charges = {1.0, -1.0};
    m.atom_types[0].epsilon = m.atom_types[1].epsilon = 0.0;
    const Positions near_cutoff = {{0, 0, 0}, {8.999, 0, 0}};
    const EnergyTerms e = evaluate(m, UnitCell::none(), near_cutoff, 9.0, 1, f);
    EXPECT_LT(std::abs(e.coulomb), 1e-4);
    EXPECT_LT(f[0].norm(), 1e-3);

    // Four atoms in a chain: the 1-4 pair takes 1/1.2 of the Coulomb energy of an unbonded pair.
    ForceFieldModel chain;
    chain.atom_types = {{"c", 6, 12.0, 1.0, 0.0}};
    chain.type_of = {0, 0, 0, 0};
    chain.charges = {0.5, 0.0, 0.0, 0.5};
    for (std::size_t a = 0; a < 3; ++a) chain.bonds.push_back({{a, a + 1}, 0.0, 1.5});
    const Positions zigzag = {{0, 0, 0}, {1.5, 0, 0}, {1.5, 1.5, 0}, {3.0, 1.5, 0}};
    const double bonded = evaluate(chain, UnitCell::none(), zigzag, 9.0, 1, f).coulomb;
    chain.bonds.pop_back();
    chain.bonds.push_back({{1, 2}, 0.0, 1.5});  // atom 3 no longer bonded
    const double free_pair = evaluate(chain, UnitCell::none(), zigzag, 9.0, 1, f).coulomb;
    EXPECT_NEAR(bonded, free_pair / 1.2, 1e-12);
}

}  // namespace
}  // namespace zolt::forcefield
