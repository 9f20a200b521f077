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
    // parser's message for a bad count, or the operating system's text; the cause names the
    // file and line. With an offset, the frame starting there (which must be the start of a
    // line) takes the place of the first frame and counts as frame `first_index` in messages.
    static GromacsTrajectory open(const std::string& path, std::uint64_t offset = 0, std::size_t first_index = 0);

    // The next frame (positions in Å in line order, the cell from the box line: three lengths,
    // or the nine numbers of a triclinic box in the format's order), or nullopt at the end of
    // the file (blank lines at the end are no frame). A broken frame (a bad count, a coordinate
    // or box number that is no finite number, an atom line shorter than 44 bytes with its
    // terminator, a box line of other than 3 or 9 numbers or an unusable box, the file ending
    // inside the frame) throws zolt::Error naming the frame, with the file and line as its
    // cause; after the end or an error every call returns nullopt.
    std::optional<TrajectoryFrame> next();
    // Passes over the next frame without converting its coordinates: where it starts and its
    // atom count, or nullopt at the end. Throws like next for a bad count or a file ending
    // inside the frame.
    std::optional<FrameLocation> skip();

    std::vector<AtomInfo> atoms;

private:
    GromacsTrajectory(std::vector<AtomInfo> atoms, util::LineReader reader, std::size_t first_index);
    // Reads a frame into `frame`, or passes over it when null; nullopt at the end.
    std::optional<FrameLocation> read_frame(TrajectoryFrame* frame);
    // The rest of a frame whose title is in line_, with its atom count; false for blank lines at
    // the end of the file.
    bool read_frame_body(TrajectoryFrame* frame, std::uint64_t& count);
    const std::string& next_line(std::string_view what);

    std::optional<util::LineReader> reader_;
    std::string line_;
    std::size_t index_ = 0;  // of the next frame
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
