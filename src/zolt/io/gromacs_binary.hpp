#pragma once
#include <string>
#include <vector>

#include "zolt/io/frame_index.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::io {

// GROMACS binary trajectories in XDR (big-endian) encoding, lengths converted from nm to Å and
// the box rows taken as the cell vectors:
// - XTC: per frame magic 1995, atom count, step, time, box, then the coordinates compressed to
//   the frame's precision (decode_xtc_coordinates; nine atoms or fewer are stored as floats);
// - TRR: per frame magic 1993, version string, the sizes of each block, atom count, step, time
//   and lambda, then the box, virial, pressure, x, v and f blocks that are present, in single or
//   double precision (told by the block sizes); frames without coordinates are passed over.
// The frames `range` keeps, in file order; atom records have element "X", residue "UNK",
// type 0 and no molecule (give a topology, such as the run's MOL2 file, for more).
// Coordinates count as wrapped. Throws zolt::Error naming the file and the frame at fault: a
// wrong magic number, a frame whose atom count differs, a truncated or corrupt frame, no frame
// kept.
Trajectory read_xtc(const std::string& path, const FrameRange& range = {}, util::ProgressMeter* progress = nullptr,
                    const FrameStart& from = {});
Trajectory read_trr(const std::string& path, const FrameRange& range = {}, util::ProgressMeter* progress = nullptr,
                    const FrameStart& from = {});

// The offset of every frame, found by reading the frame headers and passing over the data.
std::vector<FrameLocation> index_xtc(const std::string& path);
std::vector<FrameLocation> index_trr(const std::string& path);

}  // namespace zolt::io
