#pragma once
#include <string>
#include <vector>

#include "zolt/io/frame_index.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::io {

// DCD trajectories (as LAMMPS, NAMD and CHARMM write them): Fortran records with 4- or 8-byte
// length markers in either byte order (told by the first marker, which must announce the
// 84-byte header), a title record, the atom count, then per frame an optional cell record of
// six doubles (a, γ, b, β, α, c; angles as cosines when all three lie in [-1, 1], else in
// degrees) and the x, y, z records of 32-bit floats in Å. A fourth coordinate record (4D
// files) is passed over; files with fixed atoms are refused.
//
// The frames `range` keeps, in file order; atom records have element "X", residue "UNK",
// type 0 and no molecule (give a topology for more). Coordinates count as wrapped (the jump
// rule unwraps them). Throws zolt::Error naming the file, and the frame where one is at fault:
// a record whose markers disagree with the header, a file ending inside a frame, no frame kept.
Trajectory read_dcd(const std::string& path, const FrameRange& range = {}, util::ProgressMeter* progress = nullptr,
                    const FrameStart& from = {});

// The byte offset of every frame (all frames have one size). Throws zolt::Error as read_dcd
// for a malformed header or a file that ends inside a frame.
std::vector<FrameLocation> index_dcd(const std::string& path);

}  // namespace zolt::io
