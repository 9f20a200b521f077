/*
 * Checks two numeric kernels against plainer references. The inline exponential is compared with
 * the standard library over random arguments and at its extremes. The batched pair kernel gets its
 * input arrays filled slot by slot, runs once over them all, and each slot's energies and force
 * are then compared with the functions that treat one pair at a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "zolt/forcefield/inline_exp.hpp"
#include "zolt/forcefield/pair_batch.hpp"

using namespace zolt::forcefield;

TEST(InlineExp, WithinTwoUlpOfTheLibrary) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> wide(-700.0, 700.0), narrow(-8.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 ? wide(rng) : narrow(rng);
        const double want = std::exp(x), got = inline_exp(x);
        // The gap from want to the next double above is one ulp, so near 1.0 the allowance is
        // about 4.4e-16.
        EXPECT_LE(std::abs(got - want), 2.0 * (std::nextafter(want, INFINITY) - want)) << x;
    }
    EXPECT_EQ(inline_exp(0.0), 1.0);
    EXPECT_TRUE(std::isnan(inline_exp(std::numeric_limits<double>::quiet_NaN())));
    // Beyond the clamp the result stays a small normal number rather than a subnormal or zero.
    EXPECT_GT(inline_exp(-1e6), 0.0);
    EXPECT_LT(inline_exp(-1e6), 1e-300);
}

TEST(PairBatch, MatchesTheSinglePairTerms) {
    const double cutoff = 6.0;
    // The switch takes the squared cutoff, 36, while the shift takes the distance itself, 6.
    const VdwSwitch sw(cutoff * cutoff);
    const CoulombShift shift = CoulombShift::at(cutoff);
    // x, depth (already scaled), charges and distance: ordinary, in the switching range, closer
    // than 0.1 x, without van der Waals parameters, uncharged, and nearly on top of each other.
    struct Case { double x, depth, qi, qj, dist; };
    const Case cases[] = {
        {3.851, 0.105, -0.18, 0.30, 3.9}, {3.851, 0.105, 0.4, 0.4, 5.7},  {4.1, 0.06, -0.5, 0.5, 0.3},
        {3.5, 0.0, 0.2, -0.1, 2.5},       {3.851, 0.0105, 0.0, 0.3, 3.2}, {2.9, 0.044, 0.1, 0.1, 1e-7},
        {3.0, 0.02, 1e-13, 0.5, 4.0},     {3.851, 0.105, 0.6, -0.6, 0.9},
    };
    PairBatch batch;
    // Slots are written by index below, so room for all eight must exist first.
    batch.reserve(std::size(cases));
    std::mt19937_64 rng(8);
    std::normal_distribution<double> g;
    std::vector<Eigen::Vector3d> r;
    for (std::size_t h = 0; h < std::size(cases); ++h) {
        const Case& c = cases[h];
        r.push_back(Eigen::Vector3d(g(rng), g(rng), g(rng)).normalized() * c.dist);
        batch.rx[h] = r[h].x();
        batch.ry[h] = r[h].y();
        batch.rz[h] = r[h].z();
        batch.x[h] = c.depth > 0.0 ? c.x : 0.0;
        batch.inv_close[h] = c.depth > 0.0 ? 1.0 / (0.1 * c.x) : 0.0;
        batch.depth[h] = c.depth;
        // The pair with charge 1e-13 falls under this threshold and gets a zero product, while
        // coulomb_term receives the raw charges.
        const bool charged = std::abs(c.qi) >= 1e-12 && std::abs(c.qj) >= 1e-12;
        batch.charge_product[h] = charged ? kCoulombConstant * c.qi * c.qj * 0.5 : 0.0;
    }
    batch.compute(std::size(cases), sw, shift);
    for (std::size_t h = 0; h < std::size(cases); ++h) {
        const Case& c = cases[h];
        const PairSeparation sep(r[h]);
        Eigen::Vector3d force = Eigen::Vector3d::Zero();
        double vdw = 0.0, coulomb = 0.0;
        if (c.depth > 0.0) {
            // The depth is already scaled, hence the factor 1.0; an empty result leaves energy and
            // force at zero.
            if (const auto t = lj_term(sep, c.x, c.depth, sw, 1.0)) force += t->force_i, vdw = t->energy;
        }
        if (const auto t = coulomb_term(sep, c.qi, c.qj, shift, 0.5)) force += t->force_i, coulomb = t->energy;
        // The batch stores force divided by distance, so multiplying by the separation vector
        // restores the force on atom i.
        const Eigen::Vector3d got = r[h] * batch.force_over_r[h];
        // The tolerance is absolute for small energies and relative for large ones.
        EXPECT_NEAR(batch.vdw[h], vdw, 1e-12 * (1.0 + std::abs(vdw))) << h;
        EXPECT_NEAR(batch.coulomb[h], coulomb, 1e-12 * (1.0 + std::abs(coulomb))) << h;
        EXPECT_LT((got - force).norm(), 1e-12 * (1.0 + force.norm())) << h;
    }
}
