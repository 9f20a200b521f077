// End-to-end vectors, bond orientation, persistence length and centre-of-mass MSD of chains,
// checked against analytic cases: rigid rods, freely jointed and freely rotating chains.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <Eigen/Geometry>

#include "../util/captured_output.hpp"
#include "trajectory_fixtures.hpp"
#include "zolt/analysis/bond_acf.hpp"
#include "zolt/analysis/end_to_end.hpp"
#include "zolt/analysis/molecule_msd.hpp"
#include "zolt/analysis/persistence_length.hpp"
#include "zolt/util/error.hpp"

using namespace zolt;
using analysis::Selection;

namespace {

// Chains of `beads` atoms each as molecules 1, 2, ...; frame f of chain c is positions(f, c).
Trajectory chains(std::size_t frames, std::size_t n_chains, std::size_t beads, double box,
                  const std::function<std::vector<Eigen::Vector3d>(std::size_t, std::size_t)>& positions) {
    Trajectory t = Trajectory::zeros(frames, n_chains * beads);
    for (std::size_t i = 0; i < t.n_atoms; ++i) t.atoms.push_back(AtomInfo{"C", "PE", i, 1, i / beads + 1});
    for (std::size_t f = 0; f < frames; ++f) {
        Eigen::Map<Eigen::Matrix3d>(t.cells.data() + 9 * f) = test::cube(box);
        for (std::size_t c = 0; c < n_chains; ++c) {
            const auto x = positions(f, c);
            for (std::size_t b = 0; b < beads; ++b)
                for (int k = 0; k < 3; ++k) t.positions[((f * n_chains + c) * beads + b) * 3 + k] = x[b][k];
        }
    }
    return t;
}

Selection everything(const Trajectory& t) {
    Selection all(t.n_atoms);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

// A straight rod of `beads` beads 1.4 apart, along direction (cos φ, sin φ, 0) from `origin`.
std::vector<Eigen::Vector3d> rod(std::size_t beads, double phi, const Eigen::Vector3d& origin) {
    std::vector<Eigen::Vector3d> x;
    for (std::size_t b = 0; b < beads; ++b) x.push_back(origin + 1.4 * b * Eigen::Vector3d(std::cos(phi), std::sin(phi), 0));
    return x;
}

// Random chains: bonds of length 1; each bond makes the angle acos(cos_angle) with the one
// before and turns about it by a uniform torsion; cos_angle 0 is not special, a freely jointed
// chain takes uniform directions (`jointed`).
std::vector<Eigen::Vector3d> random_chain(std::mt19937_64& rng, std::size_t beads, bool jointed, double cos_angle) {
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(0.0, 2 * M_PI);
    const auto random_direction = [&] {
        Eigen::Vector3d v(normal(rng), normal(rng), normal(rng));
        return v.normalized();
    };
    std::vector<Eigen::Vector3d> x{Eigen::Vector3d(50, 50, 50)};
    Eigen::Vector3d u = random_direction();
    for (std::size_t b = 1; b < beads; ++b) {
        if (b > 1) {
            if (jointed) {
                u = random_direction();
            } else {
                const Eigen::Vector3d p = u.unitOrthogonal();
                const Eigen::Vector3d q = u.cross(p);
                const double t = uniform(rng), sin_angle = std::sqrt(1 - cos_angle * cos_angle);
                u = cos_angle * u + sin_angle * (std::cos(t) * p + std::sin(t) * q);
            }
        }
        x.push_back(x.back() + u);
    }
    return x;
}

}  // namespace

TEST(EndToEnd, RotatingRigidRodsGiveTheirLengthAndACosineCorrelation) {
    // Rods of 5 beads (R = 5.6) turning by 0.3 rad per frame about z; one crosses the cell face.
    const double omega = 0.3;
    const Trajectory t = chains(8, 3, 5, 20.0, [&](std::size_t f, std::size_t c) {
        auto x = rod(5, omega * f + c, Eigen::Vector3d(2.0 + 6.0 * c, 10, 10));
        if (c == 0) {
            for (auto& p : x) p.x() = std::fmod(p.x() + 20.0, 20.0);  // wrapped into the cell
        }
        return x;
    });
    const auto r = analysis::compute_end_to_end(t, everything(t), 0, 2.0, 10.0, 10);
    EXPECT_NEAR(r.mean_r2, 31.36, 1e-9);
    for (double v : r.r2) EXPECT_NEAR(v, 31.36, 1e-9);
    ASSERT_EQ(r.acf.size(), 8u);
    for (std::size_t a = 0; a < r.acf.size(); ++a) {
        EXPECT_NEAR(r.acf[a], std::cos(omega * a), 1e-9) << a;
        EXPECT_DOUBLE_EQ(r.lag_time[a], 2.0 * a);
    }
    // Every |R| = 5.6 falls into bin 5 of width 1: P = samples / (samples × 1).
    for (std::size_t b = 0; b < 10; ++b) EXPECT_NEAR(r.p[b], b == 5 ? 1.0 : 0.0, 1e-12) << b;
    // Only the ends matter: selecting the first and last bead gives the same vectors.
    Selection ends;
    for (std::size_t c = 0; c < 3; ++c) ends.insert(ends.end(), {5 * c, 5 * c + 4});
    EXPECT_NEAR(analysis::compute_end_to_end(t, ends, 0, 2.0).acf[3], std::cos(0.9), 1e-9);
}

TEST(EndToEnd, FreelyJointedChainsGiveNTimesBSquared) {
    // <R²> = n b² for n = 24 bonds of length 1, from 3000 chains: standard error about 1.5%.
    std::mt19937_64 rng(7);
    const Trajectory t = chains(1, 3000, 25, 1000.0, [&](std::size_t, std::size_t) { return random_chain(rng, 25, true, 0); });
    const auto r = analysis::compute_end_to_end(t, everything(t), 0, 1.0, 30.0, 30);
    EXPECT_NEAR(r.mean_r2, 24.0, 24.0 * 0.05);
}

TEST(EndToEnd, PartsOfMoleculesMergeToTheWhole) {
    std::mt19937_64 rng(3);
    std::vector<std::vector<Eigen::Vector3d>> base;
    for (int c = 0; c < 6; ++c) base.push_back(random_chain(rng, 8, true, 0));
    const Trajectory t = chains(5, 6, 8, 40.0, [&](std::size_t f, std::size_t c) {
        auto x = base[c];
        for (std::size_t b = 0; b < x.size(); ++b) x[b] += Eigen::Vector3d(0.1 * f * b, 0.05 * f, 0);
        return x;
    });
    const Selection all = everything(t);
    const auto whole = analysis::end_to_end_partial(t, all, 0, 20.0, 20);
    auto merged = analysis::end_to_end_partial(t, all, 0, 20.0, 20, 0, 4);
    analysis::merge_end_to_end(merged, analysis::end_to_end_partial(t, all, 0, 20.0, 20, 4, 99));
    EXPECT_EQ(merged.counts, whole.counts);
    EXPECT_EQ(merged.molecules, 6u);
    for (std::size_t a = 0; a < whole.acf_sums.size(); ++a) EXPECT_NEAR(merged.acf_sums[a], whole.acf_sums[a], 1e-9);
    EXPECT_THROW(analysis::merge_end_to_end(merged, analysis::end_to_end_partial(t, all, 2, 20.0, 20)), Error);
}

TEST(BondAcf, RotatingRodsGiveLegendreCorrelations) {
    const double omega = 0.25;
    const Trajectory t = chains(6, 2, 4, 30.0, [&](std::size_t f, std::size_t c) {
        return rod(4, omega * f + 1.1 * c, Eigen::Vector3d(5.0 + 10 * c, 15, 15));
    });
    const auto r = analysis::compute_bond_acf(t, everything(t), 0, 1.0);
    for (std::size_t a = 0; a < r.p1.size(); ++a) {
        const double c = std::cos(omega * a);
        EXPECT_NEAR(r.p1[a], c, 1e-9) << a;
        EXPECT_NEAR(r.p2[a], (3 * c * c - 1) / 2, 1e-9) << a;
    }
}

TEST(BondAcf, TopologyBondsReplaceConsecutiveAtoms) {
    // One molecule of three atoms: consecutive bonds 0-1 (along x) and 1-2 (along y); a topology
    // with the single bond 0-2 gives one bond along the diagonal that turns with its frame.
    Trajectory t = chains(2, 1, 3, 30.0, [](std::size_t f, std::size_t) {
        if (f == 0) return std::vector<Eigen::Vector3d>{{1, 1, 1}, {2, 1, 1}, {2, 2, 1}};
        return std::vector<Eigen::Vector3d>{{1, 1, 1}, {2, 1, 1}, {3, 1, 1}};
    });
    const auto consecutive = analysis::compute_bond_acf(t, everything(t), 0, 1.0);
    EXPECT_NEAR(consecutive.p1[1], 0.5, 1e-12);  // (1 + 0) / 2
    t.bonds = {{0, 2}};
    const auto bonded = analysis::compute_bond_acf(t, everything(t), 0, 1.0);
    EXPECT_NEAR(bonded.p1[1], std::sqrt(0.5), 1e-12);  // cos 45°
}

TEST(BondAcf, BondsBetweenMoleculesAreKeptWithAWarning) {
    // Two straight chains of three atoms; the topology also bonds the end of one to the start
    // of the other, which the analyses along chains must not take without a word.
    Trajectory t = chains(2, 2, 3, 30.0, [](std::size_t f, std::size_t c) { return rod(3, 0.2 * f, {5.0 + 10 * c, 5, 5}); });
    t.bonds = {{0, 1}, {1, 2}, {3, 4}, {4, 5}};
    const auto out = std::make_shared<test::CapturedOutput>();
    {
        const util::ScopedOutputSink sink(out);
        analysis::compute_bond_acf(t, everything(t), 0, 1.0);
        EXPECT_EQ(out->both, "");
        t.bonds.push_back({3, 2});
        analysis::compute_persistence(t, everything(t));
    }
    EXPECT_EQ(out->both, "Warning: 1 selected bond joins two molecules (first: atom indices 2 and 3, molecules 1 and 2); "
                         "the persistence length takes each molecule as one chain, so check the molecule ids\n");
}

TEST(Persistence, FreelyRotatingChainsDecayAsPowersOfTheBondAngleCosine) {
    // <cos θ(s)> = c^s for a fixed angle with cos c between bonds: l_p = -l_b / ln c.
    const double c = 0.8;
    std::mt19937_64 rng(11);
    const Trajectory t =
        chains(1, 2000, 30, 1000.0, [&](std::size_t, std::size_t) { return random_chain(rng, 30, false, c); });
    const auto r = analysis::compute_persistence(t, everything(t), 12);
    ASSERT_EQ(r.cos_theta.size(), 13u);
    EXPECT_NEAR(r.cos_theta[0], 1.0, 1e-12);
    for (std::size_t s = 1; s <= 6; ++s) EXPECT_NEAR(r.cos_theta[s], std::pow(c, s), 0.01) << s;
    EXPECT_NEAR(r.bond_length, 1.0, 1e-9);
    EXPECT_NEAR(r.persistence_length, -1.0 / std::log(c), 0.05 * -1.0 / std::log(c));
    EXPECT_GE(r.fit_points, 8u);  // 0.8^10 = 0.107 is the last above 0.1

    // A rod never decorrelates: an unbounded length (infinite, or huge from rounding).
    const Trajectory rods = chains(1, 2, 6, 50.0, [](std::size_t, std::size_t k) { return rod(6, k, {20, 20, 20}); });
    EXPECT_GT(analysis::compute_persistence(rods, everything(rods)).persistence_length, 1e10);
}

TEST(MoleculeMsd, CentresOfMassMoveBallisticallyAcrossTheCell) {
    // Diatomics drifting by (0.7, -0.4, 0.2) per frame in a 10 Å cell, coordinates wrapped, so the
    // centres cross faces; MSD(a) = |v|² a². The atoms' wobble about their centre cancels.
    const Eigen::Vector3d v(0.7, -0.4, 0.2);
    const Trajectory t = chains(12, 4, 2, 10.0, [&](std::size_t f, std::size_t c) {
        const Eigen::Vector3d centre = Eigen::Vector3d(1.0 + 2 * c, 5, 3) + v * static_cast<double>(f);
        const Eigen::Vector3d half(0.5 + 0.1 * std::sin(f + c), 0, 0);
        std::vector<Eigen::Vector3d> x{centre - half, centre + half};
        for (auto& p : x)
            for (int k = 0; k < 3; ++k) p[k] -= 10.0 * std::floor(p[k] / 10.0);
        return x;
    });
    const auto r = analysis::compute_molecule_msd(t, everything(t), 0, 1.0);
    for (std::size_t a = 0; a < r.msd.size(); ++a) EXPECT_NEAR(r.msd[a], v.squaredNorm() * a * a, 1e-9) << a;

    // Molecule blocks merge to the whole.
    auto merged = analysis::molecule_msd_partial(t, everything(t), 0, 0, 1);
    analysis::merge_msd(merged, analysis::molecule_msd_partial(t, everything(t), 0, 1, 4));
    const auto pooled = analysis::finish_msd(merged, 1.0);
    for (std::size_t a = 0; a < r.msd.size(); ++a) EXPECT_NEAR(pooled.msd[a], r.msd[a], 1e-9);
}

TEST(ChainAnalyses, MoleculesAreRequired) {
    Trajectory t = chains(2, 1, 3, 10.0, [](std::size_t, std::size_t) { return rod(3, 0, {1, 1, 1}); });
    for (auto& a : t.atoms) a.molecule = 0;
    EXPECT_THROW(analysis::compute_end_to_end(t, everything(t), 0, 1.0), Error);
    EXPECT_THROW(analysis::compute_bond_acf(t, everything(t), 0, 1.0), Error);
    EXPECT_THROW(analysis::compute_molecule_msd(t, everything(t), 0, 1.0), Error);
    t.atoms[0].molecule = t.atoms[1].molecule = t.atoms[2].molecule = 1;
    EXPECT_THROW(analysis::compute_end_to_end(t, {0}, 0, 1.0), Error);  // one atom: no vector
}
