#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "zolt/assembly/cell_occupancy.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::assembly {

// The molecule's place and whether it had to take a blocked one.
struct Insertion {
    std::vector<Eigen::Vector3d> positions;  // empty when no trial fitted inside the region
    bool forced = false;  // every trial was blocked: the least penalised one was taken
};

// Inserts a rigid molecule, its centre at random points of `region` (empty grid bins first), at
// random orientations, keeping only trials with every atom inside the region; takes the first
// trial without any penalty, or after 100 trials the least penalised one that is not blocked.
// When all 2000 trials are blocked it nudges the least penalised of them (up to 1500 small
// moves, each kept when it lowers the penalty) and takes it, free or not, so that a cell at a
// physical density always fills; the close contacts it leaves are for the relaxation's
// push-off. Leaves the positions in `occupancy`; none when no trial fitted the region.
Insertion insert_molecule(CellOccupancy& occupancy, const MoleculeTemplate& molecule, std::uint64_t number,
                          double& closest_heavy, const Region& region = {});

}  // namespace zolt::assembly
