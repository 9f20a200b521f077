/*
 * Pulls overlapping atoms apart by running FIRE on the bonded forces plus a soft cosine repulsion
 * whose cap is set anew for each stage. In a step, run computes the bonded forces, lets
 * add_soft_forces add the repulsion to the atoms' forces, then passes the system to fire_update,
 * which needs both. One pair list is shared by all steps and is rebuilt only when its own checks
 * demand it.
 */
#include "zolt/forcefield/push_off.hpp"

#include <cmath>
#include <numbers>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "zolt/forcefield/evaluation_threads.hpp"
#include "zolt/forcefield/task_result.hpp"
#include "zolt/util/interrupt.hpp"
#include "zolt/util/thread_pool.hpp"

namespace zolt::forcefield {
namespace {

// kHeavyRange must stay the largest of the three, because the pair list is built with it as
// cutoff.
constexpr double kHeavyRange = 3.0, kMixedRange = 2.5, kHydrogenRange = 2.0;  // Å

}  // namespace

double PushOff::add_soft_forces(TypedSystem& system, PairList& pairs, double cap, std::size_t tasks) {
    const std::size_t n = system.atoms.size();
    std::vector<Eigen::Vector3d> positions(n);
    for (std::size_t a = 0; a < n; ++a) positions[a] = system.atoms[a].position;
    pairs.update(positions, system.cell, kHeavyRange, system.pair_classes(), system.topology_stamp(), tasks);
    // The repulsion of the rows [first, last), its forces passed to add(atom, force).
    const auto rows = [&](std::size_t first, std::size_t last, auto&& add) {
        double energy = 0.0;
        for (std::size_t row = first; row < last; ++row) {
            const std::size_t m = pairs.row_atom(row);
            const bool heavy = system.atoms[m].element != 1;
            for (std::size_t k = pairs.row_begin(row); k < pairs.row_end(row); ++k) {
                // 1-3 and 1-4 partners are within three bonds (1-2 pairs are not listed).
                if (pairs.code(k) >> PairList::kKindShift != PairClasses::Ordinary) continue;
                const std::size_t p = pairs.partner(k);
                const bool other_heavy = system.atoms[p].element != 1;
                const double range = heavy && other_heavy ? kHeavyRange : heavy || other_heavy ? kMixedRange : kHydrogenRange;
                // r points from the partner to atom m; the repulsion pushes them apart along it.
                const Eigen::Vector3d r = pairs.separation(m, k, positions);
                const double d2 = r.squaredNorm();
                // The negated test also skips a NaN distance.
                if (!(d2 < range * range)) continue;
                const double d = std::sqrt(d2);
                const double phase = std::numbers::pi * d / range;
                // Energy and force both fall to zero at d = range. With cap 2, range 3 and d 1.5
                // the phase is pi/2, so the energy is 2 and the magnitude 2 pi / 3, about 2.09.
                energy += cap * (1.0 + std::cos(phase));
                const double magnitude = cap * std::numbers::pi / range * std::sin(phase);
                // At d = 0 there is no direction to normalise, so nearly coincident atoms use the
                // x axis instead of dividing by zero.
                const Eigen::Vector3d f = d > 1e-9 ? Eigen::Vector3d(r * (magnitude / d)) : Eigen::Vector3d(magnitude, 0.0, 0.0);
                add(m, f);
                add(p, Eigen::Vector3d(-f));
            }
        }
        return energy;
    };
    if (tasks <= 1) {
        return rows(0, pairs.row_count(), [&](std::size_t a, const Eigen::Vector3d& f) { system.atoms[a].force += f; });
    }
    // Private force arrays per task, summed in task order.
    std::vector<TaskResult> shares(tasks);
    // A row's partner can be an atom whose own row belongs to another task, so adding to system
    // directly here would race.
    tbb::parallel_for(std::size_t{0}, tasks, std::size_t{1}, [&](std::size_t t) {
        TaskResult& out = shares[t];
        out.forces.assign(n, Eigen::Vector3d::Zero());
        const auto [first, last] = pairs.rows_of_task(t, tasks);
        out.vdw = rows(first, last, [&](std::size_t a, const Eigen::Vector3d& f) { out.forces[a] += f; });  // soft energy
    }, tbb::static_partitioner{});
    // Split by atom, so each force has one writer; adding the shares in a fixed order keeps the
    // rounding independent of thread timing.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t a = range.begin(); a < range.end(); ++a) {
            for (const TaskResult& share : shares) system.atoms[a].force += share.forces[a];
        }
    });
    double energy = 0.0;
    for (const TaskResult& share : shares) energy += share.vdw;
    return energy;
}

void PushOff::run(TypedSystem& system, const UffOptimizer& optimizer) const {
    PairList pairs;  // kept across the steps of every stage
    const std::size_t threads = evaluation_threads(optimizer.num_threads, system.atoms.size());
    for (double cap : caps) {
        // Each cap starts with a fresh FIRE state, so nothing gathered under the previous
        // repulsion carries over.
        FireState state(system.atoms.size(), optimizer.history_size);
        for (std::size_t step = 0; step < steps_per_stage; ++step) {
            util::check_interrupt();
            system.compute_bonded_forces(optimizer.num_threads);
            if (threads <= 1) {
                add_soft_forces(system, pairs, cap);
            } else {
                // Entering the pool makes the parallel loops of add_soft_forces and of the list
                // update run on its threads.
                util::sized_pool(threads).execute([&] { add_soft_forces(system, pairs, cap, threads); });
            }
            optimizer.fire_update(system, state);
        }
    }
}

}  // namespace zolt::forcefield
