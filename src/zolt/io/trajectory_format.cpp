/*
 * Picks the format from the lower-cased path alone, without opening the file.
 */
#include "zolt/io/trajectory_format.hpp"

#include "zolt/util/text.hpp"

namespace zolt::io {

TrajectoryFormat trajectory_format(const std::string& path) {
    std::string name = util::to_lower(path);
    // Drops one ".gz" only: "run.XTC.gz" matches ".xtc", while "run.xtc.gz.gz" falls through to
    // the dump.
    if (name.ends_with(".gz")) name.resize(name.size() - 3);
    if (name.ends_with(".gro")) return TrajectoryFormat::gro;
    if (name.ends_with(".dcd")) return TrajectoryFormat::dcd;
    if (name.ends_with(".xtc")) return TrajectoryFormat::xtc;
    if (name.ends_with(".trr")) return TrajectoryFormat::trr;
    return TrajectoryFormat::lammps_dump;
}

}  // namespace zolt::io
