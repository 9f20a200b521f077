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
    std::vector<Eigen::Vector3d> positions;
    bool forced = false;  // every trial was blocked: the least penalised one was taken
};

// Inserts a rigid molecule at random points (empty grid bins first) and orientations; takes the
// first trial without any penalty, or after 100 trials the least penalised one that is not
// blocked. When all 2000 trials are blocked it takes the least penalised of them, so that a cell
// at a physical density always fills; the close contacts it leaves are for the relaxation's
// push-off. Leaves the positions in `occupancy`.
Insertion insert_molecule(CellOccupancy& occupancy, const MoleculeTemplate& molecule, std::uint64_t number,
                          double& closest_heavy);

}  // namespace zolt::assembly
