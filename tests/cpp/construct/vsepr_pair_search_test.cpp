#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zolt/construct/vsepr_pair_search.hpp"

using namespace zolt::construct;
using Eigen::Vector3d;

namespace {

std::vector<std::pair<std::uint64_t, std::uint64_t>> sorted_pairs(const std::vector<AtomPair>& pairs) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& p : pairs) out.emplace_back(p.a, p.b);
    std::sort(out.begin(), out.end());
    return out;
}

Positions random_cloud(std::size_t n, double edge, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-edge / 2, edge / 2);
    Positions p(n);
    for (auto& v : p) v = Vector3d(u(rng), u(rng), u(rng));
    return p;
}

}  // namespace

// The grid must report exactly the pairs of the plain double loop, whatever the layout. The dense
// cloud, the lattice and the coincident atoms get 1.2 Å bins; the sparse cloud (34^3 bins for
// 300 atoms) and the wild spread exceed the bins allowed per atom and get wider ones.
TEST(ClosePairFinder, GridFindsExactlyTheAllPairsResult) {
    struct Case { std::string what; Positions p; };
    std::vector<Case> cases;
    cases.push_back({"dense cloud", random_cloud(400, 7.0, 1)});
    cases.push_back({"sparse cloud", random_cloud(300, 40.0, 2)});
    {
        // Points on a 0.6 Å lattice: many separations of exactly 0.6, 1.2 and cube-boundary positions.
        Positions lattice;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 5; ++y)
                for (int z = 0; z < 4; ++z) lattice.emplace_back(0.6 * x - 1.3, 0.6 * y, 0.6 * z + 7.0);
        cases.push_back({"lattice", lattice});
    }
    {
        // Far-flung clumps and non-finite or enormous coordinates: nothing may crash or be lost.
        Positions wild = random_cloud(120, 3.0, 3);
        for (std::size_t k = 0; k < 40; ++k) wild.push_back(Vector3d(1e6 * k, 0.5, -3e5) + Vector3d(0.3 * (k % 3), 0, 0));
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        wild.push_back({nan, 0, 0});
        wild.push_back({0, inf, 0});
        wild.push_back({0, 0, -inf});
        wild.push_back({1e300, 1e300, 1e300});
        wild.push_back({1e300, 1e300, 1e300 * (1 + 1e-16)});
        wild.push_back({-1e300, 0, 0});
        wild.push_back({-1e300, 0.5, 0});
        cases.push_back({"wild", wild});
    }
    cases.push_back({"coincident", Positions(150, Vector3d(2, 2, 2))});

    ClosePairFinder grid, all;
    for (const auto& c : cases) {
        const auto expected = sorted_pairs(all.find(c.p, PairSearch::AllPairs));
        EXPECT_EQ(sorted_pairs(grid.find(c.p, PairSearch::Grid)), expected) << c.what;
        if (c.what != "coincident") EXPECT_FALSE(expected.empty()) << c.what;
        for (const auto& [a, b] : expected) {
            const double d2 = (c.p[a] - c.p[b]).squaredNorm();
            EXPECT_TRUE(a < b && d2 > 1e-4 && d2 < 1.44) << c.what;
        }
    }
    // The reused finder still agrees on a smaller input afterwards.
    const Positions again = random_cloud(100, 5.0, 4);
    EXPECT_EQ(sorted_pairs(grid.find(again, PairSearch::Grid)), sorted_pairs(all.find(again, PairSearch::AllPairs)));
}

// A finder kept across the sweeps of an optimisation reuses its candidates while the atoms move
// little: along a random walk of steps up to about the skin's half (some reuse the list, some
// force a new one), it must still find exactly the pairs of the plain double loop at every step.
TEST(ClosePairFinder, ReusedCandidatesMissNoPairWhileAtomsMove) {
    Positions p = random_cloud(300, 6.0, 5);
    std::mt19937_64 rng(6);
    ClosePairFinder grid, all;
    for (int step = 0; step < 60; ++step) {
        const double reach = (step % 3 == 2 ? 0.3 : 0.05) * ClosePairFinder::kSkin;
        std::uniform_real_distribution<double> u(-reach, reach);
        for (auto& v : p) v += Vector3d(u(rng), u(rng), u(rng));
        ASSERT_EQ(sorted_pairs(grid.find(p, PairSearch::Grid)), sorted_pairs(all.find(p, PairSearch::AllPairs))) << step;
    }
}
