#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "zolt/assembly/cell_occupancy.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::assembly {

// Inserts a rigid molecule at random points (empty grid bins first) and orientations; takes the
// first trial without any penalty, or after 100 trials the least penalised one that is not
// blocked. Returns the positions and leaves them in `occupancy`. Throws zolt::Error when 2000
// trials are all blocked.
std::vector<Eigen::Vector3d> insert_molecule(CellOccupancy& occupancy, const MoleculeTemplate& molecule,
                                             std::uint64_t number, const std::string& name, double& closest_heavy);

}  // namespace zolt::assembly
