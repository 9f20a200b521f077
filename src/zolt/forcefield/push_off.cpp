#include "zolt/forcefield/push_off.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zolt/model/spatial_grid.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt::forcefield {
namespace {

constexpr double kHeavyRange = 3.0, kMixedRange = 2.5, kHydrogenRange = 2.0;  // Å

// The cell the grid works in: the system's own, or for open space a box wide enough that no
// pair within range meets a periodic image.
Eigen::Matrix3d search_cell(const System& system, Eigen::Vector3d& origin) {
    origin.setZero();
    if (system.cell.periodic()) return system.cell.matrix;
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e300), hi = -lo;
    for (const auto& a : system.atoms) {
        lo = lo.cwiseMin(a.position);
        hi = hi.cwiseMax(a.position);
    }
    origin = lo;
    return Eigen::Matrix3d((hi - lo + Eigen::Vector3d::Constant(2.0 * kHeavyRange + 1.0)).asDiagonal());
}

}  // namespace

double PushOff::add_soft_forces(System& system, const std::vector<std::vector<std::size_t>>& excluded, double cap) {
    Eigen::Vector3d origin;
    const Eigen::Matrix3d cell = search_cell(system, origin);
    SpatialGrid grid(cell, kHeavyRange);
    double energy = 0.0;
    for (std::size_t a = 0; a < system.atoms.size(); ++a) {
        Atom& atom = system.atoms[a];
        const Eigen::Vector3d p = atom.position - origin;
        const bool heavy = atom.element != 1;
        grid.for_each_near(p, kHeavyRange, [&](std::size_t b, const Eigen::Vector3d& d, double d2) {
            Atom& other = system.atoms[b];
            const bool other_heavy = other.element != 1;
            const double range = heavy && other_heavy ? kHeavyRange : heavy || other_heavy ? kMixedRange : kHydrogenRange;
            if (d2 >= range * range || std::binary_search(excluded[a].begin(), excluded[a].end(), b)) return;
            const double r = std::sqrt(d2);
            const double phase = std::numbers::pi * r / range;
            energy += cap * (1.0 + std::cos(phase));
            // d points from atom a to atom b; the repulsion pushes them apart along it.
            const double magnitude = cap * std::numbers::pi / range * std::sin(phase);
            const Eigen::Vector3d f = r > 1e-9 ? Eigen::Vector3d(d * (magnitude / r)) : Eigen::Vector3d(magnitude, 0.0, 0.0);
            atom.force -= f;
            other.force += f;
        });
        grid.insert(p);
    }
    return energy;
}

void PushOff::run(System& system, const std::vector<std::vector<std::size_t>>& excluded,
                  const UffOptimizer& optimizer) const {
    for (double cap : caps) {
        FireState state(system.atoms.size(), optimizer.history_size);
        for (std::size_t step = 0; step < steps_per_stage; ++step) {
            util::check_interrupt();
            system.compute_bonded_forces(optimizer.num_threads);
            add_soft_forces(system, excluded, cap);
            optimizer.fire_update(system, state);
        }
    }
}

}  // namespace zolt::forcefield
