#pragma once
#include <cstdint>
#include <functional>
#include <memory>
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
// Per-atom entries and shape positions count the monomer's atoms, then those of its head and
// tail groups (placed where the caps point), as ChainLayout::index_of does.
struct ChainBlueprint {
    construct::MonomerUnit unit;
    std::vector<bool> heavy;                // per atom, as placed (R caps become hydrogens)
    std::vector<std::size_t> to_head;       // bonds from each atom to the head
    std::vector<std::size_t> to_tail;       // bonds from each atom to the tail
    std::size_t backbone_bonds = 0;         // bonds from head to tail
    double head_reach = 0.0;                // Å, farthest atom from the head in any shape
    double tail_reach = 0.0;                // Å, farthest tail from the head in any shape
    struct Shape {
        std::vector<Eigen::Vector3d> positions;
        double energy = 0.0;                // kcal/mol, 0.5 per gauche torsion
    };
    std::vector<Shape> shapes[2];           // [0] plain, [1] mirrored (empty when undefined)

    static ChainBlueprint from(const MoleculeTemplate& monomer, const construct::PolymerParams& params);
};

// Counts of the walk's detours, summed over the chains of a build.
struct WalkStats {
    std::size_t back_offs = 0;
    std::size_t restarts = 0;
    double closest_heavy = 1e9;  // closest heavy-heavy contact accepted, Å
    std::size_t loosened = 0;    // most steps by which a chain loosened the contact limits
};

class ChainWalk;

// Grows chains inside an occupied cell as self-avoiding walks, all of them together: each
// round adds one monomer to every unfinished chain, so the cell fills evenly. A chain starts
// at a random free point of its region; at each monomer it tries the backbone torsions trans
// and gauche+/- across the link (jittered by up to 25 degrees) in each conformation of the copy,
// refuses trials that leave no room for the next head or leave the region, weights the rest by
// exp(-(overlap penalty + torsion energy) / kT) and draws one (Rosenbluth selection). When every
// trial is blocked it draws again with wider jitters (60, then 120 degrees), then backs off one
// to four monomers (up to eight as its back-offs add up); a chain that runs out of back-offs
// restarts elsewhere, and one that runs out of restarts loosens the hard contact limits by a
// step (to 85 %, 70 %, 55 %; those with a hydrogen not below 1.2 Å).
//
// Chains whose growing ends lie far apart grow at once on the process-wide pool: each round,
// after the first placements and restarts (drawn anywhere, one chain after the other), the
// chains take their step by the colour of the block that holds their next head (BlockColouring,
// blocks wider than what a step reads and writes), the chains of one block in their order;
// back-offs are made after the round, in chain order. Each chain draws from its own random
// stream (seeded from one draw of this thread's generator and its number), so a seed gives the
// same cell on any number of threads.
class ChainWalks {
public:
    ChainWalks(CellOccupancy& occupancy, WalkStats& stats);
    ~ChainWalks();

    // Registers a chain of `layout` as molecule `molecule` of component `name`, every atom of it
    // inside `region`; its copies of monomer m grow from blueprints[m] (the blueprints and the
    // layout must outlive the growth).
    void add_chain(std::vector<const ChainBlueprint*> blueprints, const construct::ChainLayout& layout,
                   std::uint64_t molecule, const std::string& name, const Region& region = {});

    // Grows every chain to its full length; after each round calls progress(finished chains,
    // atoms in place). Throws zolt::Error when a chain finds no path after all
    // its restarts.
    void run(const std::function<void(std::size_t, std::size_t)>& progress);

    // The positions of chain k's layout atoms (not wrapped), in registration order.
    const std::vector<Eigen::Vector3d>& positions(std::size_t k) const;

private:
    CellOccupancy& occupancy_;
    WalkStats& stats_;
    std::uint64_t seed_;
    std::vector<std::unique_ptr<ChainWalk>> walks_;
};

}  // namespace zolt::assembly
