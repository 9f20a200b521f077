#pragma once
// What one task of a force evaluation accumulates, and the energies of a set of tasks.
#include <vector>

#include <Eigen/Core>

#include "zolt/forcefield/energy_terms.hpp"

namespace zolt::forcefield {

// A force per atom and the task's energy sums. Aligned to a cache line so that tasks never write
// to a line another task writes.
struct alignas(64) TaskResult {
    std::vector<Eigen::Vector3d> forces;
    double bond = 0.0, angle = 0.0, torsion = 0.0, out_of_plane = 0.0, coulomb = 0.0, vdw = 0.0;
};

// The energy terms summed over the tasks in order, with their total.
inline EnergyTerms sum_energies(const std::vector<TaskResult>& results) {
    EnergyTerms e;
    for (const TaskResult& r : results) {
        e.bond += r.bond;
        e.angle += r.angle;
        e.torsion += r.torsion;
        e.out_of_plane += r.out_of_plane;
        e.coulomb += r.coulomb;
        e.vdw += r.vdw;
    }
    e.total = e.bond + e.angle + e.torsion + e.vdw + e.coulomb;
    return e;
}

}  // namespace zolt::forcefield
