#include <gtest/gtest.h>

#include "ff_test_support.hpp"
#include "log_capture.hpp"
#include "zolt/forcefield/uff_optimizer.hpp"
#include "zolt/util/error.hpp"

using namespace zolt::forcefield;
using namespace zolt::forcefield::test;

namespace {

double fmax_of(const TypedSystem& s) {
    double m = 0.0;
    for (const auto& a : s.atoms) m = std::max(m, a.force.norm());
    return m;
}

}  // namespace

TEST(Fire, ConvergenceTests) {
    // history_size 3, threshold 1: window means decide; the energy window's own mean decides stalling.
    struct Case {
        std::vector<double> fmax, frms, energy;
        bool converged;
        std::string_view status;
    };
    const Case cases[] = {
        {{0.5, 0.5}, {0.1, 0.1}, {}, false, ""},                          // window not yet full
        {{0.9, 0.95, 0.99}, {0.5, 0.5, 0.5}, {}, true, "Fmax-Conv"},      // mean 0.947 < 1
        {{1.0, 1.0, 1.0}, {0.1, 0.1, 0.1}, {}, true, "FRMS-Conv"},        // 1 <= mean < 2, FRMS mean < 0.5
        {{1.5, 1.9, 1.0}, {0.5, 0.5, 0.4}, {}, true, "FRMS-Conv"},        // FRMS mean 0.467
        {{1.5, 1.9, 1.0}, {0.5, 0.5, 0.6}, {}, false, ""},                // FRMS mean 0.533
        {{3, 2, 2}, {0.1, 0.1, 0.1}, {1e-8, 2e-8}, true, "E-Stalled"},   // Fmax mean 2.33, energy mean 1.5e-8
        {{3, 2, 2}, {0.1, 0.1, 0.1}, {1e-8, 2.5e-7}, false, ""},          // energy mean 1.3e-7
        {{9, 1, 1, 0.5}, {1, 1, 1, 1}, {}, true, "Fmax-Conv"},            // oldest value dropped: mean 0.833
    };
    UffOptimizer opt;
    opt.history_size = 3;
    opt.threshold = 1.0;
    for (const auto& c : cases) {
        FireState state(1, opt.history_size);
        for (double v : c.fmax) state.fmax.push(v);
        for (double v : c.frms) state.frms.push(v);
        for (double v : c.energy) state.energy_change.push(v);
        const Convergence result = opt.check_convergence(state);
        EXPECT_EQ(result.converged, c.converged) << c.fmax.size() << " " << c.status;
        EXPECT_EQ(result.status, c.status);
    }
}

TEST(Fire, SlidingWindowKeepsTheNewestValues) {
    SlidingWindow w(3);
    EXPECT_EQ(w.newest(), 0.0);
    for (double v : {1.0, 2.0, 4.0, 8.0, 16.0}) w.push(v);
    EXPECT_EQ(w.size(), 3u);
    EXPECT_EQ(w.sum(), 28.0);
    EXPECT_EQ(w.newest(), 16.0);
    // A huge capacity allocates only what is pushed.
    SlidingWindow big(std::size_t{1} << 60);
    big.push(2.5);
    EXPECT_EQ(big.size(), 1u);
    EXPECT_EQ(big.sum(), 2.5);
}

TEST(Fire, StepControlsFollowThePower) {
    // One atom under a constant force (0, 0, 2), forces not re-evaluated between steps.
    TypedSystem one({TypedAtom(1, Vec3::Zero())}, {}, UnitCell::none());
    one.atoms[0].force = Vec3(0, 0, 2);
    UffOptimizer opt;
    FireState state(1, 10);
    // Step 1: P = 0 counts as uphill: dt halves to 0.005, velocity restarts at F dt.
    opt.fire_update(one, state);
    EXPECT_DOUBLE_EQ(state.dt, 0.005);
    EXPECT_EQ(state.positive_steps, 0u);
    EXPECT_TRUE(state.velocities[0].isApprox(Vec3(0, 0, 0.01)));
    EXPECT_TRUE(one.atoms[0].position.isApprox(Vec3(0, 0, 0.00005)));
    // Steps 2-6 are downhill but the count is not yet above 5; step 7 grows dt by 5 % and alpha by 0.99.
    for (int k = 2; k <= 6; ++k) opt.fire_update(one, state);
    EXPECT_DOUBLE_EQ(state.dt, 0.005);
    EXPECT_DOUBLE_EQ(state.alpha, 0.15);
    opt.fire_update(one, state);
    EXPECT_EQ(state.positive_steps, 6u);
    EXPECT_DOUBLE_EQ(state.dt, 0.00525);
    EXPECT_DOUBLE_EQ(state.alpha, 0.1485);
    // dt stops at 0.05.
    for (int k = 0; k < 100; ++k) opt.fire_update(one, state);
    EXPECT_DOUBLE_EQ(state.dt, 0.05);
    // Reversing the force makes the power negative: dt halves, alpha resets, velocity restarts.
    one.atoms[0].force = Vec3(0, 0, -2);
    opt.fire_update(one, state);
    EXPECT_DOUBLE_EQ(state.dt, 0.025);
    EXPECT_DOUBLE_EQ(state.alpha, 0.15);
    EXPECT_EQ(state.positive_steps, 0u);
    EXPECT_TRUE(state.velocities[0].isApprox(Vec3(0, 0, -0.05)));
}

TEST(Fire, StepsStayShortAndInsideThePeriodicBox) {
    // Ethanol copies crammed into a small sheared cell: large forces, atoms leaving through faces.
    Eigen::Matrix3d m;
    m.col(0) = Vec3(9, 0, 0);
    m.col(1) = Vec3(3, 8.5, 0);
    m.col(2) = Vec3(-2, 1.5, 9);
    const UnitCell cell = UnitCell::new_triclinic(m);
    TypedSystem s = make_system(ethanol_copies(4, cell, m, 31), cell);
    for (auto& a : s.atoms) a.position = cell.wrap_vector(a.position);
    UffOptimizer opt;
    FireState state(s.atoms.size(), opt.history_size);
    for (int step = 0; step < 60; ++step) {
        s.compute_forces_serial(opt.cutoff);
        std::vector<Vec3> before;
        for (const auto& a : s.atoms) before.push_back(a.position);
        opt.fire_update(s, state);
        for (std::size_t a = 0; a < s.atoms.size(); ++a) {
            EXPECT_LE(cell.distance_vector(s.atoms[a].position, before[a]).norm(), opt.max_step + 1e-12);
            const Vec3 f = cell.inverse * s.atoms[a].position;
            EXPECT_TRUE((f.array() >= 0.0).all() && (f.array() < 1.0).all()) << f.transpose();
        }
    }
}

TEST(Fire, RelaxesASmallMolecule) {
    TestMolecule mol = ethanol();
    jitter(mol.positions, 0.2, 41);
    TypedSystem molecule = make_system(mol);
    TypedSystem start = molecule;
    const double e_start = start.compute_forces_serial(6.0).total;
    UffOptimizer opt;
    opt.max_iterations = 3000;
    opt.threshold = 0.1;
    opt.verbose = true;
    LogCapture capture;
    opt.optimize(molecule);
    const std::string reason = capture.reason();
    EXPECT_TRUE(reason == "Fmax-Conv" || reason == "FRMS-Conv") << reason;
    const double e_end = molecule.compute_forces_serial(6.0).total;
    EXPECT_LT(e_end, e_start - 1.0);
    EXPECT_LT(fmax_of(molecule), 2 * opt.threshold);
    // Bonds end near their natural lengths (C-C 1.514 Å for two "C_3").
    EXPECT_NEAR((molecule.atoms[0].position - molecule.atoms[1].position).norm(), 1.514, 0.05);
}

TEST(Fire, IterationLimitsAndRefusedSettings) {
    TestMolecule mol = ethanol();
    jitter(mol.positions, 0.2, 43);
    UffOptimizer opt;
    // max_iterations 0: nothing moves, forces are not even evaluated.
    TypedSystem untouched = make_system(mol);
    opt.max_iterations = 0;
    opt.optimize(untouched);
    for (std::size_t a = 0; a < mol.positions.size(); ++a) {
        EXPECT_EQ(untouched.atoms[a].position, mol.positions[a]);
        EXPECT_EQ(untouched.atoms[a].force, Vec3::Zero());
    }
    // max_iterations 1: one evaluation and one step.
    TypedSystem once = make_system(mol);
    opt.max_iterations = 1;
    opt.verbose = true;
    {
        LogCapture capture;
        opt.optimize(once);
        EXPECT_EQ(capture.reason(), "Max-Iter");
    }
    bool moved = false;
    for (std::size_t a = 0; a < mol.positions.size(); ++a) moved = moved || once.atoms[a].position != mol.positions[a];
    EXPECT_TRUE(moved);

    // An empty system returns at once without printing; bad settings are refused before anything.
    TypedSystem empty({}, {}, UnitCell::none());
    LogCapture capture;
    opt.optimize(empty);
    EXPECT_TRUE(capture.lines().empty());
    opt.history_size = 0;
    try {
        opt.optimize(once);
        FAIL() << "history_size 0 accepted";
    } catch (const zolt::Error& e) {
        EXPECT_STREQ(e.what(), "history_size must be at least 1 (got 0)");
    }
    opt.history_size = 10;
    for (double bad : {0.0, -6.0, std::nan("")}) {
        opt.cutoff = bad;
        EXPECT_THROW(opt.optimize(once), zolt::Error) << bad;
    }
    EXPECT_TRUE(capture.lines().empty());
}

// A relaxation never hands back positions that are not numbers: a start it cannot measure, or
// forces that stop being finite (two atoms on one spot), are errors.
TEST(Fire, NonFiniteStartsAndForcesAreRefused) {
    UffOptimizer opt;
    opt.max_iterations = 50;
    opt.threshold = std::nan("");
    TypedSystem molecule = make_system(ethanol());
    EXPECT_THROW(opt.optimize(molecule), zolt::Error);
    opt.threshold = 0.1;
    TestMolecule nan_start = ethanol();
    nan_start.positions[2].y() = std::nan("");
    TypedSystem nan_molecule = make_system(nan_start);
    try {
        opt.optimize(nan_molecule);
        FAIL() << "no error";
    } catch (const zolt::Error& e) {
        EXPECT_STREQ(e.what(), "Atom 2 has a position that is not finite (1.997, nan, 0): a relaxation needs finite coordinates");
    }
    TestMolecule stacked = ethanol();
    stacked.charges[8] = std::nan("");  // a parameter that is not a number
    TypedSystem stacked_molecule = make_system(stacked);
    try {
        opt.optimize(stacked_molecule);
        FAIL() << "no error";
    } catch (const zolt::Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("The energy or the forces stopped being finite numbers at step 0"))
            << e.what();
    }
}

namespace {

TEST(Fire, HeartbeatReportsQuietRunsWithoutChangingThem) {
    TestMolecule mol = ethanol();
    jitter(mol.positions, 0.2, 47);
    TypedSystem with_beat = make_system(mol);
    TypedSystem without = with_beat;
    UffOptimizer opt;
    opt.max_iterations = 40;
    opt.threshold = 1e-6;  // runs all 40 iterations
    opt.optimize(without);
    std::vector<std::size_t> steps;
    opt.heartbeat = [&](std::size_t step, double energy, double fmax) {
        EXPECT_TRUE(std::isfinite(energy) && fmax >= 0.0);
        steps.push_back(step);
    };
    opt.heartbeat_interval = std::chrono::milliseconds(0);
    LogCapture capture;
    opt.optimize(with_beat);
    EXPECT_TRUE(capture.lines().empty());  // verbose stays off
    ASSERT_EQ(steps.size(), 40u);
    EXPECT_EQ(steps.back(), 39u);
    for (std::size_t i = 0; i < without.atoms.size(); ++i) {
        EXPECT_EQ(with_beat.atoms[i].position, without.atoms[i].position);
    }
}

}  // namespace

TEST(Fire, ForceSumsDoNotDependOnTheThreadCount) {
    // 10,000 atoms, three blocks: the sums come out the same to the bit on any thread count and
    // agree with a plain sum in long double.
    const std::size_t n = 10000;
    TypedSystem s(std::vector<TypedAtom>(n, TypedAtom(1, Vec3::Zero())), {}, UnitCell::none());
    FireState state(n, 10);
    long double sum_sq = 0.0L, power = 0.0L;
    double max_sq = 0.0;
    for (std::size_t a = 0; a < n; ++a) {
        const double t = static_cast<double>(a);
        s.atoms[a].force = Vec3(std::sin(t), 3.0 * std::cos(0.7 * t), 0.01 * t);
        state.velocities[a] = Vec3(std::cos(1.3 * t), -0.5, std::sin(0.1 * t));
        sum_sq += s.atoms[a].force.squaredNorm();
        power += s.atoms[a].force.dot(state.velocities[a]);
        max_sq = std::max(max_sq, s.atoms[a].force.squaredNorm());
    }
    UffOptimizer opt;
    opt.num_threads = 1;
    const ForceSums one = opt.force_sums(s, state);
    EXPECT_EQ(one.max_sq, max_sq);
    EXPECT_NEAR(one.sum_sq, static_cast<double>(sum_sq), 1e-12 * static_cast<double>(sum_sq));
    EXPECT_NEAR(one.power, static_cast<double>(power), 1e-12 * static_cast<double>(sum_sq));
    for (std::size_t threads : {2, 3}) {
        opt.num_threads = threads;
        const ForceSums many = opt.force_sums(s, state);
        EXPECT_EQ(many.max_sq, one.max_sq);
        EXPECT_EQ(many.sum_sq, one.sum_sq);
        EXPECT_EQ(many.power, one.power);
    }
}
