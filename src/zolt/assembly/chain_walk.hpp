#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "zolt/assembly/cell_occupancy.hpp"
#include "zolt/construct/chain_geometry.hpp"
#include "zolt/construct/polymer.hpp"

namespace zolt::assembly {

// A polymer component prepared for growth inside a cell: its monomer unit, the conformations a
// copy may take (plain and mirrored, with the rotatable backbone torsions trans or one of them
// gauche) and the bond counts the walk needs to leave out a chain's own bonded neighbours.
struct ChainRecipe {
    construct::MonomerUnit unit;
    std::vector<bool> heavy;                // per monomer atom, as placed (R caps become hydrogens)
    std::vector<std::size_t> to_head;       // bonds from each monomer atom to the head
    std::vector<std::size_t> to_tail;       // bonds from each monomer atom to the tail
    std::size_t backbone_bonds = 0;         // bonds from head to tail
    struct Shape {
        std::vector<Eigen::Vector3d> positions;
        double energy = 0.0;                // kcal/mol, 0.5 per gauche torsion
    };
    std::vector<Shape> shapes[2];           // [0] plain, [1] mirrored (empty when undefined)

    static ChainRecipe from(const MoleculeTemplate& monomer, const construct::PolymerParams& params);
};

// Counts of the walk's detours, summed over the chains of a build.
struct WalkStats {
    std::size_t back_offs = 0;
    std::size_t restarts = 0;
    double closest_heavy = 1e9;  // closest heavy-heavy contact accepted, Å
};

// Grows one chain of `layout` inside the occupied cell as a self-avoiding walk. It starts at a
// random free point; at each monomer it tries the backbone torsions trans and gauche+/- across
// the link (jittered by up to 15 degrees) in each conformation of the copy, weights the trials
// by exp(-(overlap penalty + torsion energy) / kT) and draws one (Rosenbluth selection). When
// every trial is blocked it backs off one to four monomers; a chain that runs out of back-offs
// restarts elsewhere. Returns the positions of the layout's atoms (not wrapped) and leaves
// them in `occupancy` as molecule `molecule`. Throws zolt::Error when no restart succeeds.
std::vector<Eigen::Vector3d> walk_chain(CellOccupancy& occupancy, const ChainRecipe& recipe,
                                        const construct::ChainLayout& layout, std::uint64_t molecule,
                                        const std::string& name, WalkStats& stats);

}  // namespace zolt::assembly
