#include "zolt/forcefield/push_off.hpp"

#include <cmath>
#include <numbers>

#include "zolt/util/interrupt.hpp"

namespace zolt::forcefield {
namespace {

constexpr double kHeavyRange = 3.0, kMixedRange = 2.5, kHydrogenRange = 2.0;  // Å

}  // namespace

double PushOff::add_soft_forces(TypedSystem& system, PairList& pairs, double cap) {
    const std::size_t n = system.atoms.size();
    std::vector<Eigen::Vector3d> positions(n);
    for (std::size_t a = 0; a < n; ++a) positions[a] = system.atoms[a].position;
    pairs.update(positions, system.cell, kHeavyRange, system.pair_classes(), system.topology_stamp(), 1);
    double energy = 0.0;
    for (std::size_t row = 0; row < pairs.row_count(); ++row) {
        const std::size_t m = pairs.row_atom(row);
        TypedAtom& atom = system.atoms[m];
        const bool heavy = atom.element != 1;
        for (std::size_t k = pairs.row_begin(row); k < pairs.row_end(row); ++k) {
            // 1-3 and 1-4 partners are within three bonds (1-2 pairs are not listed).
            if (pairs.code(k) >> PairList::kKindShift != PairClasses::Ordinary) continue;
            const std::size_t p = pairs.partner(k);
            TypedAtom& other = system.atoms[p];
            const bool other_heavy = other.element != 1;
            const double range = heavy && other_heavy ? kHeavyRange : heavy || other_heavy ? kMixedRange : kHydrogenRange;
            // r points from the partner to atom m; the repulsion pushes them apart along it.
            const Eigen::Vector3d r = pairs.separation(m, k, positions);
            const double d2 = r.squaredNorm();
            if (!(d2 < range * range)) continue;
            const double d = std::sqrt(d2);
            const double phase = std::numbers::pi * d / range;
            energy += cap * (1.0 + std::cos(phase));
            const double magnitude = cap * std::numbers::pi / range * std::sin(phase);
            const Eigen::Vector3d f = d > 1e-9 ? Eigen::Vector3d(r * (magnitude / d)) : Eigen::Vector3d(magnitude, 0.0, 0.0);
            atom.force += f;
            other.force -= f;
        }
    }
    return energy;
}

void PushOff::run(TypedSystem& system, const UffOptimizer& optimizer) const {
    PairList pairs;  // kept across the steps of every stage
    for (double cap : caps) {
        FireState state(system.atoms.size(), optimizer.history_size);
        for (std::size_t step = 0; step < steps_per_stage; ++step) {
            util::check_interrupt();
            system.compute_bonded_forces(optimizer.num_threads);
            add_soft_forces(system, pairs, cap);
            optimizer.fire_update(system, state);
        }
    }
}

}  // namespace zolt::forcefield
