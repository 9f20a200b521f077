#include "zolt/analysis/trajectory_loader.hpp"

#include <optional>

#include "zolt/analysis/topology_file.hpp"
#include "zolt/io/dcd.hpp"
#include "zolt/io/gromacs_binary.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/io/trajectory_format.hpp"
#include "zolt/util/error.hpp"

#include <fmt/format.h>

namespace zolt::analysis {

Trajectory load_trajectory(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
#include "zolt/io/trajectory_format.hpp"
#include "zolt/util/error.hpp"
}

}  // namespace zolt::analysis
