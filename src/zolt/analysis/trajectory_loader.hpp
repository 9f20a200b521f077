#pragma once
#include <string>
#include <vector>

#include "zolt/io/lammps_dump.hpp"
#include "zolt/model/atom_info.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

struct LoadedTrajectory {
    io::TrajectoryArrays arrays;
    std::vector<AtomInfo> atoms;  // one per atom of the first frame
};

// Reads a GROMACS .gro file when the name ends in ".gro" (any letter case), else a LAMMPS dump.
// Atom records of a dump: element = the element column or the type number, res_name "UNK",
// type_id = the type. Throws zolt::Error with the readers' messages, "No frames found in GRO
// file", "No frames found in LAMMPS dump file", or a message naming the first frame that holds
// fewer atoms than the atom records describe.
LoadedTrajectory load_trajectory(const std::string& path, util::ProgressMeter* progress = nullptr);

}  // namespace zolt::analysis
