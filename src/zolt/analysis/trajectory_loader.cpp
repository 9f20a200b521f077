#include "zolt/analysis/trajectory_loader.hpp"

#include "zolt/io/gromacs_gro.hpp"
#include "zolt/io/lammps_dump.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/text.hpp"

#include <fmt/format.h>

namespace zolt::analysis {

Trajectory load_trajectory(const std::string& path, const FrameRange& range, util::ProgressMeter* progress,
                           const io::FrameStart& from) {
    if (from.offset == 0 && from.index != 0) {
        throw Error(fmt::format("Byte offset 0 is where frame index 0 starts, not frame index {}: take the offset of "
                                "that frame from the frame index", from.index));
    }
    if (util::to_lower(path).ends_with(".gro")) return io::read_gro_trajectory(path, range, progress, from);
    return io::read_lammps_dump(path, range, progress, from);
}

}  // namespace zolt::analysis
