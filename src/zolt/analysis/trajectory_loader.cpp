/*
 * Turns a path into a trajectory, optionally with its atom records replaced by those of a topology
 * file. The start position is checked first, then the topology is read, then the format picks one
 * frame reader, and the topology is applied last.
 */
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
                           const io::FrameStart& from, const std::string& topology) {
    // A default start (offset 0, index 0) passes, while offset 0 with index 5 is refused: the
    // frames read would be those from the file's beginning but labelled as starting at 5.
    if (from.offset == 0 && from.index != 0) {
        throw Error(fmt::format("Byte offset 0 is where frame index 0 starts, not frame index {}: take the offset of "
                                "that frame from the frame index", from.index));
    }
    // Read before the frames, so a broken topology is reported before a long read.
    std::optional<AtomTopology> records;
    if (!topology.empty()) records = load_topology(topology);
    Trajectory trajectory;
    switch (io::trajectory_format(path)) {
        case io::TrajectoryFormat::gro: trajectory = io::read_gro_trajectory(path, range, progress, from); break;
        case io::TrajectoryFormat::dcd: trajectory = io::read_dcd(path, range, progress, from); break;
        case io::TrajectoryFormat::xtc: trajectory = io::read_xtc(path, range, progress, from); break;
        case io::TrajectoryFormat::trr: trajectory = io::read_trr(path, range, progress, from); break;
        case io::TrajectoryFormat::lammps_dump: trajectory = io::read_lammps_dump(path, range, progress, from); break;
    }
    // Must follow the read, because the records are checked against the atom count and ids that
    // the frames supplied.
    if (records) apply_topology(trajectory, std::move(*records), topology, path);
    return trajectory;
}

}  // namespace zolt::analysis
