#pragma once
#include <cstddef>
#include <vector>

#include "zolt/forcefield/pair_list.hpp"
#include "zolt/forcefield/typed_system.hpp"
#include "zolt/forcefield/uff_optimizer.hpp"

namespace zolt::forcefield {

// A cell whose closest non-bonded pair is shorter than this is pushed apart before it relaxes, Å.
inline constexpr double kPushOffTrigger = 1.2;

// The push-off stage: FIRE on the bonded terms as usual plus, in place of the non-bonded
// terms, a soft repulsion A (1 + cos(pi r / rc)) between atoms more than three bonds apart
// (rc 3.0 Å between heavy atoms, 2.5 Å heavy-hydrogen, 2.0 Å between hydrogens). The cap A
// rises stage by stage, so overlapping atoms separate gently while the bonds hold them in their
// molecules; the full force field then takes over.
struct PushOff {
    std::vector<double> caps{2.0, 6.0, 20.0, 50.0};  // kcal/mol, one stage each
    std::size_t steps_per_stage = 150;

    // Runs every stage on `system`. Steps follow `optimizer`'s FIRE settings (time step limits,
    // max_step, threads).
    void run(TypedSystem& system, const UffOptimizer& optimizer) const;

    // The soft energy of the current positions for cap `cap`, with its forces added to each
    // atom's `force`. The pairs come from `pairs`, brought up to date here and kept by the caller
    // from one step to the next. With `tasks` above 1 the pairs are split over that many tasks of
    // the arena the call runs in.
    static double add_soft_forces(TypedSystem& system, PairList& pairs, double cap, std::size_t tasks = 1);
};

}  // namespace zolt::forcefield
