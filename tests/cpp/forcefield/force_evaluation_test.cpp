#include <gtest/gtest.h>

#include <cstdlib>

#include "ff_test_support.hpp"
#include "zolt/forcefield/interactions.hpp"
#include "zolt/forcefield/evaluation_threads.hpp"
#include "zolt/util/thread_pool.hpp"

using namespace zolt::forcefield;
using namespace zolt::forcefield::test;

namespace {

constexpr double kCutoff = 6.0;

Positions positions_of(const TypedSystem& s) {
    Positions p;
    for (const auto& a : s.atoms) p.push_back(a.position);
    return p;
}

// The electrostatic force carries a constant shift A s f_c that its energy lacks: the force on i
// of an included charged pair is -dE/dx_i - A s f_c r_hat. This sums those shifts by a naive loop
// over all pairs.
Positions coulomb_shift_forces(TypedSystem& s, double cutoff) {
    const Adjacency adj(s.bonds, s.atoms.size());
    const CoulombShift shift = CoulombShift::at(cutoff);
    Positions extra(s.atoms.size(), Vec3::Zero());
    for (std::size_t i = 0; i < s.atoms.size(); ++i) {
        for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
            const Vec3 r = s.cell.distance_vector(s.atoms[i].position, s.atoms[j].position);
            if (exclusion_scale(i, j, adj).first || r.norm() >= cutoff) continue;
            const double a_s = 332.0637 * s.atoms[i].charge * s.atoms[j].charge * 0.5;
            extra[i] -= a_s * shift.force * r.normalized();
            extra[j] += a_s * shift.force * r.normalized();
        }
    }
    return extra;
}

void expect_forces_match_gradient(TypedSystem s) {
    const EnergyTerms terms = s.compute_forces_serial(kCutoff);
    ASSERT_TRUE(terms.vdw != 0.0 && terms.coulomb != 0.0 && terms.torsion != 0.0);
    const Positions forces = [&] {
        Positions f;
        for (const auto& a : s.atoms) f.push_back(a.force);
        return f;
    }();
    const Positions shift = coulomb_shift_forces(s, kCutoff);
    TypedSystem probe = s;
    const Positions grad = numeric_gradient(
        [&](const Positions& x) {
            for (std::size_t a = 0; a < x.size(); ++a) probe.atoms[a].position = x[a];
            return probe.compute_forces_serial(kCutoff).total;
        },
        positions_of(s));
    for (std::size_t a = 0; a < forces.size(); ++a) {
        for (int c = 0; c < 3; ++c) {
            const double expected = -grad[a][c] + shift[a][c];
            EXPECT_NEAR(forces[a][c], expected, 1e-5 * std::max(1.0, std::abs(expected))) << "atom " << a << " axis " << c;
        }
    }
}

void expect_same_result(TypedSystem& reference, const EnergyTerms& ref_terms, TypedSystem& other, const EnergyTerms& terms) {
    const double scale = std::abs(ref_terms.total) + 1.0;
    EXPECT_NEAR(terms.bond, ref_terms.bond, 1e-9 * scale);
    EXPECT_NEAR(terms.angle, ref_terms.angle, 1e-9 * scale);
    EXPECT_NEAR(terms.torsion, ref_terms.torsion, 1e-9 * scale);
    EXPECT_NEAR(terms.vdw, ref_terms.vdw, 1e-9 * scale);
    EXPECT_NEAR(terms.coulomb, ref_terms.coulomb, 1e-9 * scale);
    EXPECT_NEAR(terms.total, ref_terms.total, 1e-9 * scale);
    double largest = 1.0;
    for (const auto& a : reference.atoms) largest = std::max(largest, a.force.norm());
    for (std::size_t a = 0; a < reference.atoms.size(); ++a)
        EXPECT_LT((reference.atoms[a].force - other.atoms[a].force).norm(), 1e-9 * largest) << a;
}

}  // namespace

TEST(ForceEvaluation, OpenSystemForcesAreMinusTheGradient) {
    expect_forces_match_gradient(make_system(ethanol_copies(3, UnitCell::none(), Eigen::Matrix3d::Identity() * 5, 21)));
}

TEST(ForceEvaluation, ShearedPeriodicSystemForcesAreMinusTheGradient) {
    // A cell too narrow for image shifts (separations rounded) and one wide enough (separations
    // from image shifts). Molecules are placed over a region larger than the cell, so they
    // straddle faces and lie outside the box.
    struct Case { double scale; std::size_t copies; PairList::Images images; };
    for (const Case c : {Case{1.0, 10, PairList::Images::Rounded}, Case{1.45, 28, PairList::Images::Shifted}}) {
        const UnitCell cell = UnitCell::new_triclinic(sheared_cell() * c.scale);
        TestMolecule mol = ethanol_copies(c.copies, cell, sheared_cell() * c.scale * 1.3, 22);
        PairList list;
        list.update(mol.positions, cell, kCutoff, PairClasses(Adjacency(mol.bonds, mol.positions.size())), 1, 1);
        ASSERT_EQ(list.images(), c.images);
        expect_forces_match_gradient(make_system(mol, cell));
    }
}

TEST(ForceEvaluation, NonBondedEnergiesEqualANaiveAllPairsSum) {
    // Sheared cells of growing size, and open space spread over several grid cells per axis.
    struct Case { UnitCell cell; std::size_t copies; Eigen::Matrix3d placement; double scale; };
    std::vector<Case> cases;
    for (const double scale : {1.0, 1.45, 2.0}) {
        cases.push_back({UnitCell::new_triclinic(sheared_cell() * scale),
                         static_cast<std::size_t>(10 * scale * scale * scale), sheared_cell() * scale * 1.3, scale});
    }
    cases.push_back({UnitCell::none(), 60, Eigen::Matrix3d::Identity() * 26.0, 0.0});
    for (const Case& c : cases) {
        const UnitCell& cell = c.cell;
        const double scale = c.scale;
        TypedSystem s = make_system(ethanol_copies(c.copies, cell, c.placement, 24), cell);
        const EnergyTerms terms = s.compute_forces_serial(kCutoff);
        const Adjacency adj(s.bonds, s.atoms.size());
        double vdw = 0.0, coulomb = 0.0;
        for (std::size_t i = 0; i < s.atoms.size(); ++i) {
            for (std::size_t j = i + 1; j < s.atoms.size(); ++j) {
                const auto [excluded, factor] = exclusion_scale(i, j, adj);
                if (excluded) continue;
                const Vec3 r = cell.distance_vector(s.atoms[i].position, s.atoms[j].position);
                if (const auto t = calculate_lj(r, s.atoms[i], s.atoms[j], kCutoff * kCutoff, factor)) vdw += t->energy;
                if (const auto t = calculate_coulomb(r, s.atoms[i].charge, s.atoms[j].charge, kCutoff, 0.5))
                    coulomb += t->energy;
            }
        }
        EXPECT_NEAR(terms.vdw, vdw, 1e-9 * (1.0 + std::abs(vdw))) << scale;
        EXPECT_NEAR(terms.coulomb, coulomb, 1e-9 * (1.0 + std::abs(coulomb))) << scale;
    }
}

TEST(ForceEvaluation, ScaledPairsAndExclusions) {
    // A four-atom chain 0-1-2-3 (all C_3) with equal charges: 0-2 and 1-3 are 1-3 pairs (vdW x 0.1),
    // 0-3 is a 1-4 pair (vdW x 0.5); every included pair gets electrostatics x 0.5; bonded pairs nothing.
    const Positions x = {{0, 0, 0}, {1.3, 0.9, 0}, {2.6, 0, 0.2}, {3.9, 0.95, 0.5}};
    std::vector<TypedAtom> atoms;
    for (const auto& p : x) atoms.emplace_back(6, p), atoms.back().charge = 0.3;
    TypedSystem s(atoms, {{0, 1, 1.0f}, {1, 2, 1.0f}, {2, 3, 1.0f}}, UnitCell::none());
    for (auto& a : s.atoms) a.uff_type = "C_3";
    const EnergyTerms terms = s.compute_forces_serial(kCutoff);
    const UffParams* c3 = get_uff_params("C_3");
    const auto lj = [&](int i, int j, double scale) { return calculate_lj(x[i] - x[j], c3, c3, 36.0, scale)->energy; };
    const auto coul = [&](int i, int j) { return calculate_coulomb(x[i] - x[j], 0.3, 0.3, kCutoff, 0.5)->energy; };
    EXPECT_NEAR(terms.vdw, 0.1 * lj(0, 2, 1.0) + 0.1 * lj(1, 3, 1.0) + 0.5 * lj(0, 3, 1.0), 1e-12);
    EXPECT_NEAR(terms.coulomb, coul(0, 2) + coul(1, 3) + coul(0, 3), 1e-12);
    EXPECT_NEAR(terms.total, terms.bond + terms.angle + terms.torsion + terms.vdw + terms.coulomb, 1e-12);
}

TEST(ForceEvaluation, OutOfPlaneRestraint) {
    // Formaldehyde-like centre (C with a double bond to O and two H: "C_R"), lifted 0.1 Å off the
    // plane of its neighbours: energy 20 * 0.1^2 = 0.2 and a centre force of 4 back to the plane.
    // Each neighbour takes -0.333333 of it, so all forces sum to 0.000001 * (0, 0, -4).
    const Positions planar = {{0, 0, 0.1}, {1.2, 0, 0}, {-0.6, 0.95, 0}, {-0.6, -0.95, 0}};
    std::vector<TypedAtom> atoms{TypedAtom(6, planar[0]), TypedAtom(8, planar[1]), TypedAtom(1, planar[2]), TypedAtom(1, planar[3])};
    TypedSystem s(atoms, {{0, 1, 2.0f}, {0, 2, 1.0f}, {0, 3, 1.0f}}, UnitCell::none());
    ASSERT_EQ(s.atoms[0].uff_type, "C_R");
    const EnergyTerms lifted = s.compute_forces_serial(kCutoff);
    EXPECT_NEAR(lifted.torsion, 0.2, 1e-12);
    Vec3 sum = Vec3::Zero();
    for (const auto& a : s.atoms) sum += a.force;
    EXPECT_TRUE(sum.isApprox(Vec3(0, 0, -4e-6), 1e-6)) << sum.transpose();

    // No restraint for a C_3 centre or for a planar type with four bond entries.
    s.atoms[0].uff_type = "C_3";
    EXPECT_EQ(s.compute_forces_serial(kCutoff).torsion, 0.0);
    s.atoms[0].uff_type = "C_R";
    s.atoms.emplace_back(1, Vec3(0, 0, 1.2));
    s.bonds.push_back({0, 4, 1.0f});
    EXPECT_EQ(s.compute_forces_serial(kCutoff).torsion, 0.0);
}

TEST(ForceEvaluation, TrivialSystemsGiveZero) {
    TypedSystem lone({TypedAtom(6, Vec3(1, 2, 3))}, {}, UnitCell::none());
    lone.atoms[0].force = Vec3(5, 5, 5);
    const EnergyTerms one = lone.compute_forces_serial(kCutoff);
    EXPECT_EQ(one.total, 0.0);
    EXPECT_EQ(lone.atoms[0].force, Vec3::Zero());
    for (const UnitCell& cell : {UnitCell::none(), UnitCell::new_triclinic(Eigen::Matrix3d::Identity() * 10)}) {
        TypedSystem empty({}, {}, cell);
        EXPECT_EQ(empty.compute_forces_serial(kCutoff).total, 0.0);
        EXPECT_EQ(empty.compute_forces_with_threads(3, kCutoff).total, 0.0);
    }
    // A bond edited to name a missing atom is caught before any atom is reached through it.
    lone.bonds.push_back({0, 1, 1.0f});
    EXPECT_THROW(lone.compute_forces_serial(kCutoff), zolt::InternalFault);
}

TEST(ForceEvaluation, ParallelAgreesWithSerialForEveryThreadCount) {
    // Both non-bonded search paths: a cell three grid cells wide and one two wide.
    for (const double scale : {1.6, 1.0}) {
        const UnitCell cell = UnitCell::new_triclinic(sheared_cell() * scale);
        TypedSystem serial = make_system(
            ethanol_copies(static_cast<std::size_t>(10 * scale * scale * scale), cell, sheared_cell() * scale, 23), cell);
        const EnergyTerms ref = serial.compute_forces_serial(kCutoff);
        for (std::size_t threads : {2, 3, 4, 7}) {
            TypedSystem parallel = serial;
            EnergyTerms terms;
            zolt::util::sized_pool(threads).execute([&] { terms = parallel.compute_forces_parallel(kCutoff); });
            expect_same_result(serial, ref, parallel, terms);
            TypedSystem chosen = serial;
            expect_same_result(serial, ref, chosen, chosen.compute_forces_with_threads(threads, kCutoff));
        }
    }
}

TEST(ForceEvaluation, ThreadCountRule) {
    struct Case { const char* env; std::size_t num_threads; std::size_t atoms; std::size_t expected; };
    const std::size_t cpus = zolt::util::logical_processors();
    const Case cases[] = {
        {nullptr, 1, 5000, 1}, {nullptr, 0, 999, 1},   {"8", 0, 999, 1},  {nullptr, 0, 1000, 4},
        {"abc", 0, 1000, 4},   {"-2", 0, 1000, 4},     {"", 0, 1000, 4},  {"+", 0, 1000, 4},
        {"99999999999999999999999", 0, 1000, 4},       {"3", 0, 1000, 3}, {"+2", 0, 1000, 2},
        {"0", 0, 1000, cpus},  {"3", 6, 10, 6},        {nullptr, 2, 10, 2},
        {"100000", 0, 1000, kMaxEvaluationThreads},    {nullptr, 1000000, 10, kMaxEvaluationThreads},
    };
    for (const auto& c : cases) {
        if (c.env) setenv("ZOLT_NUM_THREADS", c.env, 1);
        else unsetenv("ZOLT_NUM_THREADS");
        EXPECT_EQ(evaluation_threads(c.num_threads, c.atoms), c.expected)
            << (c.env ? c.env : "unset") << " " << c.num_threads << " " << c.atoms;
    }
    unsetenv("ZOLT_NUM_THREADS");
}

TEST(ForceEvaluation, RelabelledAtomsGetTheirNewParameters) {
    // The tables kept from one evaluation to the next (parameters, bonded constants, van der
    // Waals mixing) follow labels changed in place: after each change the energy is the sum of
    // the terms of the new parameters, computed term by term.
    const Positions x = {{0, 0, 0}, {1.45, 0.2, 0}, {0.4, 3.6, 0.5}};
    TypedSystem s({TypedAtom(6, x[0]), TypedAtom(6, x[1]), TypedAtom(6, x[2])}, {{0, 1, 1.0f}}, UnitCell::none());
    const std::vector<std::vector<std::string>> labels = {
        {"C_3", "C_3", "C_3"}, {"O_3", "C_3", "C_3"}, {"O_3", "C_3", "N_3"}, {"C_3", "C_3", "C_3"}};
    for (const auto& set : labels) {
        for (std::size_t a = 0; a < 3; ++a) s.atoms[a].uff_type = set[a];
        const EnergyTerms terms = s.compute_forces_serial(kCutoff);
        const UffParams* p[3] = {get_uff_params(set[0]), get_uff_params(set[1]), get_uff_params(set[2])};
        const double bond = calculate_bond(p[0], p[1], 1.0f, x[0] - x[1])->energy;
        const double vdw = calculate_lj(x[0] - x[2], p[0], p[2], kCutoff * kCutoff, 1.0)->energy +
                           calculate_lj(x[1] - x[2], p[1], p[2], kCutoff * kCutoff, 1.0)->energy;
        EXPECT_NEAR(terms.bond, bond, 1e-12) << set[0] << " " << set[2];
        EXPECT_NEAR(terms.vdw, vdw, 1e-12) << set[0] << " " << set[2];
    }
}
