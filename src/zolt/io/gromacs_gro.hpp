#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "zolt/io/frame_index.hpp"
#include "zolt/model/atom_info.hpp"
#include "zolt/model/trajectory.hpp"
#include "zolt/util/line_reader.hpp"

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::io {

// A .gro trajectory opened for reading frame by frame. Lengths are converted from nm to Å.
class GromacsTrajectory {
public:
    // Reads the first frame's atom records (element guessed from the atom name, residue name,
    // index = line position, type_id 0, molecule = the residue number, counted on past the
    // five-digit wrap from 99999 to 0; a number that does not parse gives 0) and positions a
    // fresh reader at the start of the file.
    // Throws zolt::Error: "Empty GRO file", "Malformed GRO line at atom {}", the integer
    // parser's message for a bad count, or the operating system's text.
    // With an offset, the frame starting there takes the place of the first frame.
    static GromacsTrajectory open(const std::string& path, std::uint64_t offset = 0);

    // The next frame (positions in Å in line order, the cell diag(Lx, Ly, Lz) from the box
    // line's first three numbers), or nullopt at the end. Any problem inside a frame (a bad
    // count or number, a missing or short box line, the file ending mid-frame) ends the
    // trajectory quietly; after the end every call returns nullopt. Atom lines shorter than 44
    // bytes with their terminator carry no coordinates and are skipped.
    std::optional<TrajectoryFrame> next();
    // Passes over the next frame without converting its coordinates; false at the end.
    bool skip();

    std::vector<AtomInfo> atoms;

private:
    GromacsTrajectory(std::vector<AtomInfo> atoms, util::LineReader reader);
    std::optional<TrajectoryFrame> read_frame();

    std::optional<util::LineReader> reader_;
    std::string line_;
};

// The frames of a .gro file that `range` keeps, with the atom records of `open`. Throws
// zolt::Error with the messages of `open`, "No frames found in GRO file" when no frame is
// kept, or one naming the first kept frame that holds fewer positions than atom records.
// Reading begins at `from` (a frame of the file's index), whose frame counts as index
// `from.index`; earlier frames are never seen.
Trajectory read_gro_trajectory(const std::string& path, const FrameRange& range = {},
                               util::ProgressMeter* progress = nullptr, const FrameStart& from = {});

// Element symbol guessed from a .gro atom name: the first two letters against the two-letter
// symbols, then the first letter against the one-letter symbols, all upper-cased; "X" when
// nothing matches. "CA" gives "Ca", "OW" gives "O", "HW1" gives "H".
std::string guess_element(std::string_view atom_name);

}  // namespace zolt::io
