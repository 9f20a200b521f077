#pragma once
#include <string>

#include "zolt/io/frame_index.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::analysis {

// Reads the frames `range` keeps from a trajectory file in the format its name tells
// (io::trajectory_format). Throws zolt::Error with the readers' messages ("No frames found in
// GRO file", "No frames found in LAMMPS dump file", a frame whose atoms do not match the first
// frame's, ...). Reading begins at `from`, a frame of the file's index: its offset must start a
// frame (the readers check), and offset 0 is frame 0, never a later one. A `topology` file, when
// named, replaces the atom records and adds its bonds (apply_topology).
Trajectory load_trajectory(const std::string& path, const FrameRange& range = {},
                           util::ProgressMeter* progress = nullptr, const io::FrameStart& from = {},
                           const std::string& topology = {});

}  // namespace zolt::analysis
