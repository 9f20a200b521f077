#pragma once
#include <string>

namespace zolt::io {

// The trajectory formats read, told apart by the file name.
enum class TrajectoryFormat { lammps_dump, gro, dcd, xtc, trr };

// The format of a trajectory file by its name's ending, in any letter case and before an
// optional ".gz": ".gro", ".dcd", ".xtc", ".trr"; every other name is a LAMMPS text dump.
TrajectoryFormat trajectory_format(const std::string& path);

}  // namespace zolt::io
