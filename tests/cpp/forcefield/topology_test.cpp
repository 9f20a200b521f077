/*
 * Tests the neighbour lists built from bonds and the non-bonded scaling derived from them. The
 * scaling exists in two forms, a rule evaluated for one pair and partner lists computed in advance
 * for each atom. Hand-made graphs pin the rule first, and random graphs then require the lists to
 * agree with it.
 */
#include <gtest/gtest.h>

#include <random>

#include "zolt/forcefield/topology.hpp"
#include "zolt/util/error.hpp"

using namespace zolt::forcefield;

namespace {
std::vector<TypedBond> chain(std::initializer_list<std::pair<std::size_t, std::size_t>> pairs) {
    std::vector<TypedBond> bonds;
    for (const auto& [i, j] : pairs) bonds.push_back({i, j, 1.0f});
    return bonds;
}
}  // namespace

// Atom 0 meets the bonds 0-2, 1-0 and 0-2 in that order, which gives 2, 1, 2: a repeated bond is
// listed twice and either end of a bond counts.
TEST(Adjacency, ListsKeepBondOrderAndCountRepeats) {
    const auto bonds = chain({{0, 2}, {1, 0}, {0, 2}});
    const Adjacency adj(bonds, 4);
    EXPECT_EQ(std::vector<std::size_t>(adj.of(0).begin(), adj.of(0).end()), (std::vector<std::size_t>{2, 1, 2}));
    EXPECT_EQ(std::vector<std::size_t>(adj.of(2).begin(), adj.of(2).end()), (std::vector<std::size_t>{0, 0}));
    EXPECT_TRUE(adj.of(3).empty());
    EXPECT_THROW(Adjacency(chain({{0, 4}}), 4), zolt::InternalFault);
}

TEST(Exclusions, ScalesByBondSeparation) {
    // 0-1-2-3-4-5 chain, plus a five-membered ring 6-7-8-9-10 and a lone atom 11.
    const auto bonds = chain({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 6}});
    const Adjacency adj(bonds, 12);
    struct Case { std::size_t i, j; bool excluded; double scale; };
    // The scale follows the shortest path: 0-1 is bonded and excluded, 0-2 is two bonds apart and
    // gets 0.1, 0-3 gets 0.5, and 0-4 onwards gets 1.0. Atoms with no path between them, such as 0
    // and 11, also get 1.0.
    const Case cases[] = {
        {2, 2, true, 0.0},  {0, 1, true, 0.0},    {1, 0, true, 0.0},  {0, 2, false, 0.1}, {0, 3, false, 0.5},
        {3, 0, false, 0.5}, {0, 4, false, 1.0},   {0, 5, false, 1.0}, {0, 11, false, 1.0}, {11, 0, false, 1.0},
        // Across the five-membered ring: 1-3 one way round, 1-4 the other; 1-3 wins.
        {6, 8, false, 0.1}, {6, 9, false, 0.1},   {7, 10, false, 0.1}, {6, 10, true, 0.0}, {6, 0, false, 1.0},
    };
    for (const auto& c : cases) {
        const auto [excluded, scale] = exclusion_scale(c.i, c.j, adj);
        EXPECT_EQ(excluded, c.excluded) << c.i << "-" << c.j;
        EXPECT_EQ(scale, c.scale) << c.i << "-" << c.j;
    }
}

TEST(Exclusions, PrecomputedClassesEqualTheRuleForRandomGraphs) {
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        // Sizes run from 5 to 43 atoms, with up to four bonds more than atoms.
        const std::size_t n = 5 + trial * 2;
        std::uniform_int_distribution<std::size_t> pick(0, n - 1);
        std::vector<TypedBond> bonds;
        for (std::size_t b = 0; b < n + trial % 5; ++b) bonds.push_back({pick(rng), pick(rng), 1.0f});  // rings, repeats, self-bonds
        const Adjacency adj(bonds, n);
        const PairClasses classes(adj);
        for (std::size_t i = 0; i < n; ++i) {
            // An atom absent from the partner list keeps these defaults: full scale and not
            // excluded.
            std::vector<double> found(n, 1.0);
            std::vector<bool> excluded(n, false);
            for (const auto& p : classes.partners(i)) {
                // Self-bonds occur in these graphs, yet an atom must not appear among its own
                // partners.
                ASSERT_NE(p.atom, i);
                found[p.atom] = PairClasses::scale_of(p.kind);
                excluded[p.atom] = p.kind == PairClasses::Bonded;
            }
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i) continue;
                const auto [ex, scale] = exclusion_scale(i, j, adj);
                EXPECT_EQ(excluded[j], ex) << trial << ": " << i << "-" << j;
                // For excluded pairs only the flag is compared, since their scale plays no part.
                if (!ex) EXPECT_EQ(found[j], scale) << trial << ": " << i << "-" << j;
            }
        }
    }
}
