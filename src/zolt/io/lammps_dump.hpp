#pragma once
#include <string>

#include "zolt/io/frame_index.hpp"
#include "zolt/model/trajectory.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::io {

// Reads the frames of a LAMMPS text dump ("ITEM:" headers) that `range` keeps into a
// trajectory; other frames are passed over without converting their numbers, and reading
// stops at the range's end. Lines outside frames are ignored.
//
// Columns: "type" and one of x/xs/xu/xsu (and y, z) are required; "element", "id", "mol" and
// "ix iy iz" are read when present. Scaled coordinates are converted with the frame's cell.
// With an "id" column the atoms of every frame are put in the order of their ids, and a frame
// whose ids are not the first frame's set is refused; without it they keep their line order.
// Image flags are kept when they accompany wrapped coordinates (Continuity::image_flags);
// coordinates named xu/xsu are marked Continuity::unwrapped.
//
// Atom records come from the first kept frame: element = the element column or the type
// number as text, res_name "UNK", type_id = the type, molecule = the mol column (else 0),
// id = the id column (else 0).
// Throws zolt::Error with the reader's messages ("Invalid box bounds", "No type col",
// "error while parsing a float", a coordinate that is not finite, box bounds without a positive
// length or a box that is not usable, ...), with the file, line and line text as the cause;
// "No frames found in LAMMPS dump file" when the range keeps no frame, or one naming the frame
// whose atoms do not match the first frame's. `progress`, when given, advances per frame kept.
// Reading begins at `from` (a frame of the file's index, whose offset must be the start of an
// "ITEM: TIMESTEP" line), whose frame counts as index `from.index`; earlier frames are never seen.
Trajectory read_lammps_dump(const std::string& path, const FrameRange& range = {},
                            util::ProgressMeter* progress = nullptr, const FrameStart& from = {});

}  // namespace zolt::io
