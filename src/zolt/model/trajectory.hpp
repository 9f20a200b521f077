#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/atom_info.hpp"

namespace zolt {

// Which frames of a trajectory to keep, as a Python slice over frame indices counted from 0:
// start, start + step, ... below stop (no stop: to the end). Step is at least 1.
struct FrameRange {
    std::size_t start = 0;
    std::optional<std::size_t> stop;
    std::size_t step = 1;

    // Throws zolt::Error for a step of 0.
    static FrameRange make(std::optional<std::size_t> start, std::optional<std::size_t> stop,
                           std::optional<std::size_t> step);
    bool contains(std::size_t index) const {
        return index >= start && !past_end(index) && (index - start) % step == 0;
    }
    // No frame at `index` or after it is kept.
    bool past_end(std::size_t index) const { return stop && index >= *stop; }
};

// How positions continue across the cell faces from frame to frame.
enum class Continuity {
    wrapped,      // wrapped coordinates, no image flags: unwrap by the jump rule
    image_flags,  // wrapped coordinates with image flags: exact unwrapping
    unwrapped,    // coordinates already unwrapped in the file
};
const char* continuity_name(Continuity continuity);

// One frame as a reader or converter delivers it.
struct TrajectoryFrame {
    std::vector<std::array<double, 3>> positions;     // Å, one row per atom
    Eigen::Matrix3d cell = Eigen::Matrix3d::Zero();   // columns: lattice vectors a, b, c (Å)
    std::vector<std::array<std::int32_t, 3>> images;  // image flags per atom; empty when none
};

// A trajectory in dense arrays, what every analysis reads. Cells follow the convention of
// System: each frame's nine values are the lattice vectors a, b, c as matrix columns, stored
// a.x, a.y, a.z, b.x, ... c.z.
struct Trajectory {
    std::vector<AtomInfo> atoms;        // one per atom
    std::size_t n_frames = 0;
    std::size_t n_atoms = 0;
    std::vector<double> positions;      // (frames, atoms, 3)
    std::vector<double> cells;          // (frames, 9)
    std::vector<std::int32_t> images;   // (frames, atoms, 3) with Continuity::image_flags, else empty
    std::vector<std::size_t> frame_index;  // index of each frame in its source, counted from 0
    Continuity continuity = Continuity::wrapped;
    BondPairs bonds;                    // from a topology; empty when none was given

    const double* frame_positions(std::size_t frame) const { return positions.data() + frame * n_atoms * 3; }
    const std::int32_t* frame_images(std::size_t frame) const { return images.data() + frame * n_atoms * 3; }
    Eigen::Matrix3d cell(std::size_t frame) const;
    // True when some atom belongs to a molecule (AtomInfo::molecule != 0).
    bool has_molecules() const;

    // Zero-filled arrays of the given shape, frames numbered 0, 1, ...
    static Trajectory zeros(std::size_t n_frames, std::size_t n_atoms);
};

// Throws zolt::Error unless positions, cells, frame indices and (with image flags) images hold
// exactly the values the trajectory's shape announces.
void check_trajectory_shape(const Trajectory& trajectory);

// Throws zolt::Error naming frame `index` when an entry of its cell or one of its positions (x,
// y, z of each atom) is not finite: no distance or displacement is known there.
void check_frame_numbers(std::size_t index, std::span<const double> positions, const Eigen::Matrix3d& cell);
// check_frame_numbers for every frame (after check_trajectory_shape): what every analysis checks.
void check_trajectory_numbers(const Trajectory& trajectory);
// Throws zolt::Error naming the first frame whose cell cannot serve as a periodic cell
// (cell_fault): what analyses that need a volume or periodic images check.
void check_trajectory_cells(const Trajectory& trajectory);

// "frame index 4": how messages name a frame, counted from 0 as frame ranges are.
std::string frame_name(std::size_t index);

// The message for a frame holding `count` atoms where the first frame holds `first`.
std::string atom_count_message(std::size_t index, std::size_t count, std::size_t first);

// Collects frames into a Trajectory. The atom count is `n_atoms` when given, else the first
// frame's; a frame with fewer atoms, or without image flags when the trajectory has them, is
// refused with zolt::Error naming it; atoms beyond the count are not copied. The numbers are
// taken as they are (readers and analyses check them).
class TrajectoryPacker {
public:
    explicit TrajectoryPacker(Continuity continuity = Continuity::wrapped,
                              std::optional<std::size_t> n_atoms = std::nullopt);

    // Room for `frames` frames in all of the first frame's size, so that adding them copies each
    // once (call after the first frame; pages are only touched when frames fill them).
    void reserve(std::size_t frames);
    // `index` is the frame's index in its source, for messages and Trajectory::frame_index.
    void add(std::size_t index, const TrajectoryFrame& frame);
    std::size_t frames() const { return out_.n_frames; }
    // The trajectory with `atoms` (one per atom of the first frame). Throws zolt::Error when
    // their number differs from the frames' atom count.
    Trajectory finish(std::vector<AtomInfo> atoms) &&;

private:
    Trajectory out_;
    bool fixed_count_ = false;
};

}  // namespace zolt
