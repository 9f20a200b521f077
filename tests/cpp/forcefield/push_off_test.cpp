// The push-off stage: its soft forces against finite differences of its energy, the separation
// of two chains grown through each other, and the untouched path for cells without close pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <Eigen/Geometry>

#include "log_capture.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/construct/template_preparation.hpp"
#include "zolt/forcefield/push_off.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/model/contacts.hpp"
#include "zolt/util/random.hpp"

using namespace zolt;

namespace {

double minimum_image_length(const zolt::System& s, const Eigen::Vector3d& d) {
    Eigen::Vector3d f = s.inv_cell * d;
    for (Eigen::Index k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
    return (s.cell * f).norm();
}

TEST(PushOff, SoftForcesAreMinusTheEnergyGradient) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 6.0);
    std::vector<forcefield::TypedAtom> atoms;
    for (int k = 0; k < 24; ++k) atoms.emplace_back(k % 3 == 0 ? 1u : 6u, Eigen::Vector3d(u(rng), u(rng), u(rng)));
    forcefield::TypedSystem system(atoms, {{0, 1, 1.0f}}, forcefield::UnitCell::new_triclinic(Eigen::Vector3d::Constant(6.5).asDiagonal()));
    // Atoms 0 and 1 are bonded, so excluded; everything else repels.
    for (auto& a : system.atoms) a.force.setZero();
    forcefield::PairList pairs;
    const double energy = forcefield::PushOff::add_soft_forces(system, pairs, 7.0);
    EXPECT_GT(energy, 1.0);
    const double h = 1e-5;
    for (std::size_t a = 0; a < system.atoms.size(); ++a) {
        for (int k = 0; k < 3; ++k) {
            forcefield::TypedSystem plus = system, minus = system;
            plus.atoms[a].position[k] += h;
            minus.atoms[a].position[k] -= h;
            const double numeric = -(forcefield::PushOff::add_soft_forces(plus, pairs, 7.0) -
                                     forcefield::PushOff::add_soft_forces(minus, pairs, 7.0)) / (2 * h);
            EXPECT_NEAR(system.atoms[a].force[k], numeric, 1e-5) << a << " " << k;
        }
    }
}

// Two polyethylene 12-mers grown as zig-zags: the second turned 90 degrees about the normal of
// the first one's plane, through its middle, so that the chains cross each other there.
zolt::System crossed_chains() {
    util::thread_rng().seed(17);
    const MoleculeTemplate monomer = construct::parse_smiles("*CC*");
    construct::PolymerParams params;
    construct::fill_absent_indices(params, construct::resolve_polymer_indices(monomer, std::nullopt, std::nullopt));
    params.degree = 12;
    const MoleculeTemplate chain = construct::generate_chain(monomer, params);
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const Atom& a : chain.atoms) centre += a.position;
    centre /= static_cast<double>(chain.atoms.size());
    const Eigen::Vector3d axis = (chain.atoms[1].position - chain.atoms[chain.atoms.size() / 2].position)
                                     .cross(chain.atoms.back().position - chain.atoms[chain.atoms.size() / 2].position)
                                     .normalized();
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(M_PI / 2, axis).toRotationMatrix();
    zolt::System s = zolt::System::with_cell(Eigen::Vector3d::Constant(40.0).asDiagonal());
    for (int copy = 0; copy < 2; ++copy) {
        const std::uint64_t offset = s.atoms.size();
        for (Atom a : chain.atoms) {
            const Eigen::Vector3d r = a.position - centre;
            a.position = Eigen::Vector3d::Constant(20.0) + (copy == 0 ? r : Eigen::Vector3d(turn * r));
            a.res_id = static_cast<std::uint64_t>(copy + 1);
            s.atoms.push_back(a);
        }
        for (const Bond& b : chain.bonds) s.bonds.push_back({b.i + offset, b.j + offset, b.order});
    }
    return s;
}

double longest_bond(const zolt::System& s) {
    double longest = 0.0;
    for (const Bond& b : s.bonds) longest = std::max(longest, minimum_image_length(s, s.atoms[b.i].position - s.atoms[b.j].position));
    return longest;
}

TEST(PushOff, SeparatesChainsGrownThroughEachOther) {
    zolt::System s = crossed_chains();
    const ContactSummary before = nonbonded_contacts(s, false, forcefield::kPushOffTrigger, 4.0);
    ASSERT_TRUE(before.i.has_value());
    ASSERT_LT(before.distance, 0.8);  // the chains really cross

    // The stage alone: bonds hold, the overlap is gone.
    forcefield::TypedSystem pushed = forcefield::as_uff_system(s);
    const forcefield::PushOff stage;
    stage.run(pushed, forcefield::build_command_relaxation());
    zolt::System after_stage = s;
    for (std::size_t a = 0; a < s.atoms.size(); ++a) after_stage.atoms[a].position = pushed.atoms[a].position;
    EXPECT_LT(longest_bond(after_stage), 1.8);
    EXPECT_GT(nonbonded_contacts(after_stage, true, 2.0, 4.0).distance, 2.0);

    // Through minimize, which announces the stage and then relaxes as usual.
    forcefield::test::LogCapture log;
    const forcefield::RelaxOutcome outcome = forcefield::minimize(s, forcefield::build_command_relaxation());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front().text.find("Closest non-bonded pair "), 0u);
    EXPECT_NE(log.lines().front().text.find("pushing atoms apart"), std::string::npos);
    EXPECT_LT(longest_bond(s), 1.8);
    EXPECT_EQ(outcome.abnormal_bonds, 0u);
    EXPECT_GT(nonbonded_contacts(s, true, 2.0, 4.0).distance, 2.5);
    // Two relaxed, separated 12-mers: a few kcal/mol per atom at most.
    EXPECT_LT(outcome.energy / static_cast<double>(s.atoms.size()), 5.0);
}

TEST(PushOff, CellsWithoutClosePairsRelaxExactlyAsTheMinimiserAlone) {
    zolt::System s = crossed_chains();
    // Pull the second chain 15 Å away: no pair under the trigger.
    for (std::size_t a = s.atoms.size() / 2; a < s.atoms.size(); ++a) s.atoms[a].position += Eigen::Vector3d(0.0, 0.0, 15.0);
    forcefield::TypedSystem direct = forcefield::as_uff_system(s);
    const auto optimizer = forcefield::relaxation_settings(
        {.steps = 50, .threshold = 1.0, .num_threads = 1, .cutoff = 6.0, .history_size = 10, .verbose = false});
    optimizer.optimize(direct);
    forcefield::test::LogCapture log;
    forcefield::minimize(s, optimizer);
    EXPECT_TRUE(log.lines().empty());
    for (std::size_t a = 0; a < s.atoms.size(); ++a) EXPECT_EQ(s.atoms[a].position, direct.atoms[a].position) << a;
}

}  // namespace
