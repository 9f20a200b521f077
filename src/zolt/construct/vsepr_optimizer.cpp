/*
 * Places atoms by repeated sweeps of summed geometric forces. Everything that depends only on
 * elements and bonds is worked out once before the loop, and the atoms are written back only after
 * the last sweep. Bonds are checked first because the neighbour lists and steric counts index with
 * them unchecked.
 */
#include "zolt/construct/vsepr_optimizer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zolt/construct/vsepr_geometry.hpp"
#include "zolt/construct/vsepr_neighbours.hpp"
#include "zolt/construct/vsepr_passes.hpp"
#include "zolt/util/error.hpp"

namespace zolt::construct {
namespace {

void require_valid_bonds(const std::vector<Bond>& bonds, std::size_t n_atoms) {
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        if (bonds[k].i >= n_atoms || bonds[k].j >= n_atoms) {
            throw InternalFault(fmt::format("bond {} ({}-{}) names an atom beyond the {} atoms", k, bonds[k].i,
                                            bonds[k].j, n_atoms));
        }
    }
}

// Start positions: atoms at the origin are spread over a fixed, index-dependent pattern.
Positions start_positions(const std::vector<Atom>& atoms) {
    Positions p(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        p[k] = atoms[k].position;
        // Atoms all left at the origin would never move, because the force passes give nothing for
        // coincident atoms.
        if (p[k].squaredNorm() < 0.001) {
            const double i = static_cast<double>(k);
            p[k] = Eigen::Vector3d(std::cos(1.1 * i), std::sin(1.3 * i), std::cos(1.7 * i));
        }
    }
    return p;
}

}  // namespace

void VseprOptimizer::optimize(std::vector<Atom>& atoms, const std::vector<Bond>& bonds, PairSearch search) const {
    if (atoms.empty()) return;
    require_valid_bonds(bonds, atoms.size());

    const NeighbourLists neighbours(atoms.size(), bonds);
    Positions positions = start_positions(atoms);
    std::vector<Geometry> geometry(atoms.size());
    const std::vector<std::uint64_t> steric = steric_numbers(atoms, bonds);
    for (std::size_t k = 0; k < atoms.size(); ++k) geometry[k] = geometry_for_steric_number(steric[k]);
    const std::vector<double> targets = bond_target_lengths(atoms, bonds);

    Positions forces(atoms.size());
    // The finder outlives the sweeps so that its candidate list can be reused while atoms move
    // little.
    ClosePairFinder finder;
    const double sweeps = static_cast<double>(max_iterations);
    for (std::uint64_t t = 0; t < max_iterations; ++t) {
        // The passes only add to the forces, so the sums must restart at zero each sweep.
        // Positions change after the last pass, so all five see the same state.
        std::fill(forces.begin(), forces.end(), Eigen::Vector3d::Zero());
        apply_bond_constraints(positions, forces, bonds, targets);
        apply_angle_constraints(positions, forces, neighbours, geometry);
        apply_planarity_constraints(positions, forces, neighbours, geometry);
        apply_torsion_constraints(positions, forces, bonds, neighbours, geometry);
        apply_repulsion_constraints(positions, forces, neighbours, finder, search);

        // The step shrinks to about 5 percent of its start: with 1500 sweeps and 0.15 it is 0.15
        // at t = 0 and about 0.033 at t = 750.
        const double step = step_size * std::exp(-3.0 * static_cast<double>(t) / sweeps);
        for (std::size_t k = 0; k < positions.size(); ++k) positions[k] += forces[k] * step;
    }

    for (std::size_t k = 0; k < atoms.size(); ++k) atoms[k].position = positions[k];
}

}  // namespace zolt::construct
