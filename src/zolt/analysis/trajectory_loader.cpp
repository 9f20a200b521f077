#include "zolt/analysis/trajectory_loader.hpp"

#include "zolt/io/gromacs_gro.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/text.hpp"

namespace zolt::analysis {

Trajectory load_trajectory(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                           const io::FrameStart& from) {
    if (util::to_lower(path).ends_with(".gro")) return io::read_gro_trajectory(path, range, progress, from);
    return io::read_lammps_dump(path, range, progress, from);
}

}  // namespace zolt::analysis
