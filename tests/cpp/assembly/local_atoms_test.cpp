// A growth step's gathered atoms score a trial atom as the cell's grid does pair by pair
// (minimum images, bonded neighbours left out), with the hard limits of every tier.
#include <gtest/gtest.h>

#include <random>

#include "zolt/assembly/cell_occupancy.hpp"
#include "zolt/assembly/local_atoms.hpp"

using namespace zolt::assembly;

TEST(LocalAtoms, ScoresLikeTheOccupancyPairByPair) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Eigen::Matrix3d cell;
    cell << 15, 2, 0, 0, 14, -1, 0, 0, 16;
    CellOccupancy occupancy(cell);
    for (int k = 0; k < 500; ++k) {
        const CellOccupancy::Owner owner{k % 3 == 0 ? 1u : 2u, 0, static_cast<std::uint32_t>(k % 5), k % 2 == 0};
        occupancy.add(cell * Eigen::Vector3d(u(rng), u(rng), u(rng)), owner);
    }
    // Atoms of molecule 1 are monomer_atom bonds from the step's head; those of molecule 2 far.
    const auto bonds = [](const CellOccupancy::Owner& o) { return o.molecule == 1 ? o.monomer_atom : LocalAtoms::kFar; };
    struct Tier {
        double scale;
        bool floors;
    };
    std::size_t blocked = 0, free = 0;
    LocalAtoms local;
    for (int step = 0; step < 60; ++step) {
        const Eigen::Vector3d centre = cell * Eigen::Vector3d(u(rng), u(rng), u(rng));
        occupancy.gather(centre, 3.0 + kWidestComfort, bonds, local);
        for (int probe = 0; probe < 10; ++probe) {
            const Eigen::Vector3d offset = 3.0 * Eigen::Vector3d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
            const bool heavy = probe % 2 == 0;
            const auto extra = static_cast<std::uint32_t>(probe % 4);
            for (const Tier tier : {Tier{1.0, true}, Tier{0.55, true}, Tier{0.55, false}}) {
                Overlap expected, found;
                const auto skip = [&](const CellOccupancy::Owner& o) { return bonds(o) + extra <= 3; };
                occupancy.score(centre + offset, heavy, skip, expected, tier.scale, tier.floors);
                local.score(offset, heavy, extra, found, tier.scale, tier.floors);
                ASSERT_EQ(found.blocked, expected.blocked);
                if (expected.blocked) {
                    ++blocked;
                    continue;
                }
                ++free;
                EXPECT_NEAR(found.penalty, expected.penalty, 1e-9);
                EXPECT_NEAR(found.closest_heavy, expected.closest_heavy, 1e-9);
            }
        }
    }
    EXPECT_GT(blocked, 100u);
    EXPECT_GT(free, 100u);
}
