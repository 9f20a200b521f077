// The trajectory arguments the analysis functions share: the input (a file path or an
// in-memory object), the frame range, the byte offset of a task's first frame and a topology.
#pragma once
#include <string>

#include <pybind11/pybind11.h>

#include "common/args.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::py_trajectory {

namespace py = pybind11;

// start, stop, step at parameters k, k + 1, k + 2 (None: the default).
FrameRange frame_range(const py_args::Params& p, std::size_t k);

// The path of a "topology" parameter at k; empty when None.
std::string topology_arg(const py_args::Params& p, std::size_t k);

// The frames of a trajectory file (str or os.PathLike) or of an in-memory input, with the
// topology's records when one is named. Raises ValueError for an input without frames.
Trajectory trajectory_of(const py::handle& input, const FrameRange& range, const std::string& topology);

// The frames of `path` a task reads: start, stop, step at parameters k .. k + 2 and the byte
// offset of the start frame (from frame_index) at k + 3; `step_out` gets the step.
Trajectory read_block(const std::string& path, const py_args::Params& p, std::size_t k, const std::string& topology,
                      std::size_t* step_out = nullptr);

}  // namespace zolt::py_trajectory
