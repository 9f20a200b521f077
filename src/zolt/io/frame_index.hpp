#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zolt::io {

// Where one frame of a trajectory begins and how many atoms it announces.
struct FrameLocation {
    std::uint64_t offset = 0;  // byte offset of the frame's first line
    std::uint64_t n_atoms = 0;
};

// Where a reader starts: the byte offset of a frame and that frame's index in the file, both
// from a frame index. The default starts at the top of the file with frame 0.
struct FrameStart {
    std::uint64_t offset = 0;
    std::size_t index = 0;
};

// Every frame of a LAMMPS text dump, found by one pass over its lines: only the atom counts are
// converted. Throws zolt::Error for a bad atom count, for a file ending inside a frame (naming
// the frame), or with the operating system's text.
std::vector<FrameLocation> index_lammps_dump(const std::string& path);

// Every frame of a .gro file (title, count, atom lines, box line), found as the reader passes
// over frames: coordinates are not converted. An empty file has none. Throws zolt::Error like
// the reader for a bad count or a file ending inside a frame (naming the frame, the file and the
// line), or with the operating system's text.
std::vector<FrameLocation> index_gro_trajectory(const std::string& path);

// The frame index of a trajectory in the format its name tells (trajectory_format): .gro,
// DCD, XTC and TRR files by their own indexers, anything else as a LAMMPS dump.
std::vector<FrameLocation> index_trajectory(const std::string& path);

}  // namespace zolt::io
