#pragma once
#include <string>

#include "zolt/model/atom_info.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::analysis {

// The atom records and bonds of a topology file: MOL2 when the name ends in ".mol2" (any
// letter case; molecules are the residue numbers, else the bonded components; masses those of
// the elements), else a LAMMPS data file (io::read_lammps_data_topology). Throws zolt::Error
// with the readers' messages.
AtomTopology load_topology(const std::string& path);

// Puts the topology's records in place of the trajectory's and keeps its bonds. Where the
// topology has no molecule ids (atom style atomic or charge) the trajectory's are kept. Throws
// zolt::Error naming both files when the atom counts differ, or when both carry atom ids and
// an id differs (trajectory atoms come in ascending id, as topology atoms do).
void apply_topology(Trajectory& trajectory, AtomTopology topology, const std::string& topology_path,
                    const std::string& trajectory_path);

}  // namespace zolt::analysis
