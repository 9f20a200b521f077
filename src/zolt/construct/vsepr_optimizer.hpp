#pragma once
#include <cstdint>
#include <vector>

#include "zolt/construct/vsepr_pair_search.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::construct {

// Coordinates from connectivity alone: a fixed number of sweeps of simple geometric restoring
// forces (bond lengths, VSEPR angles, planarity of trigonal centres, planar torsions across
// double and aromatic bonds, short-range push between non-bonded atoms). Deterministic.
struct VseprOptimizer {
    std::uint64_t max_iterations = 0;  // sweeps; 0 only places atoms sitting at the origin
    double step_size = 0.0;            // displacement per unit force in the first sweep, Å

    // Rewrites the atoms' positions. Atoms within 0.0316 Å of the origin first move to
    // (cos 1.1i, sin 1.3i, cos 1.7i); then sweep t moves every atom by its summed force times
    // step_size * exp(-3 t / max_iterations). Throws InternalFault when a bond names a missing atom.
    void optimize(std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                  PairSearch search = PairSearch::Automatic) const;
};

}  // namespace zolt::construct
