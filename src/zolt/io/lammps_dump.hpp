#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace zolt::util {
class ProgressMeter;
}

namespace zolt::io {

// One frame of a LAMMPS text dump. Atoms keep the order of their lines (no sorting by id).
struct LammpsFrame {
    std::uint64_t timestep = 0;
    std::uint64_t num_atoms = 0;
    std::vector<std::uint64_t> types;
    std::vector<std::array<double, 3>> positions;        // Cartesian, in the dump's length unit
    std::optional<std::vector<std::string>> elements;    // the "element" column, as written
    // (lo, hi) of the cell along x, y, z. A tilted box is written as its bounding box; the cell
    // bounds are recovered from it when the frame is read.
    std::array<std::array<double, 2>, 3> box_bounds{};
    std::array<double, 3> tilt{};                        // xy, xz, yz

    // The cell matrix with rows a = (lx, 0, 0), b = (xy, ly, 0), c = (xz, yz, lz).
    Eigen::Matrix3d cell_rows() const;
};

struct LammpsTrajectory {
    std::vector<LammpsFrame> frames;
};

// Dense trajectory arrays shared by the analyses: positions (frames, atoms, 3) and boxes
// (frames, 3, 3), both row-major; each box holds the cell vectors a, b, c as rows.
struct TrajectoryArrays {
    std::size_t n_frames = 0;
    std::size_t n_atoms = 0;
    std::vector<double> positions;
    std::vector<double> boxes;

    const double* frame_positions(std::size_t frame) const { return positions.data() + frame * n_atoms * 3; }
    // Box of `frame` as a matrix whose rows are a, b, c.
    Eigen::Matrix3d box(std::size_t frame) const;
    // Arrays of the given shape, zero-filled.
    static TrajectoryArrays zeros(std::size_t n_frames, std::size_t n_atoms);
};

// Reads a LAMMPS text dump line by line. Throws zolt::Error with the reader's messages
// ("Invalid box bounds", "No type col", "error while parsing a float", ...). A file without
// any "ITEM: TIMESTEP" line gives an empty trajectory. `progress`, when given, advances per frame.
LammpsTrajectory parse_dump_file(const std::string& path, util::ProgressMeter* progress = nullptr);

// The trajectory arrays of a dump; the atom count is the first frame's. Throws zolt::Error when
// there is no frame or a later frame holds fewer atoms than the first.
TrajectoryArrays traj_to_arrays(const LammpsTrajectory& trajectory);

}  // namespace zolt::io
