/*
 * Gathers per-frame data into flat arrays and checks such arrays before they are used.
 * TrajectoryPacker appends each frame's positions, cell and, when the trajectory has them, image
 * flags; finish then attaches the atom records and moves the result out. The checks build on each
 * other: the shape check comes first, because the number and cell checks index the arrays through
 * unchecked pointers. Messages name frames by their source index rather than by their place in the
 * arrays.
 */
#include "zolt/model/trajectory.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/memory_budget.hpp"

namespace zolt {

FrameRange FrameRange::make(std::optional<std::size_t> start, std::optional<std::size_t> stop,
                            std::optional<std::size_t> step) {
    // contains() takes a remainder by the step, so a zero must not get through.
    if (step && *step == 0) throw Error("The frame step must be at least 1");
    return FrameRange{start.value_or(0), stop, step.value_or(1)};
}

const char* continuity_name(Continuity continuity) {
    switch (continuity) {
        case Continuity::image_flags: return "image flags";
        case Continuity::unwrapped: return "none (unwrapped coordinates)";
        // Leaves the switch for the final return, which also serves a value outside the
        // enumeration.
        case Continuity::wrapped: break;
    }
    return "jump rule";
}

Eigen::Matrix3d Trajectory::cell(std::size_t frame) const {
    // Eigen matrices are column-major by default, so nine consecutive values fill a, then b, then
    // c; frame 2 starts at value 18. The result is a copy, independent of the array.
    return Eigen::Map<const Eigen::Matrix3d>(cells.data() + frame * 9);
}

bool Trajectory::has_molecules() const {
    return std::any_of(atoms.begin(), atoms.end(), [](const AtomInfo& a) { return a.molecule != 0; });
}

Trajectory Trajectory::zeros(std::size_t n_frames, std::size_t n_atoms) {
    Trajectory t;
    t.n_frames = n_frames;
    t.n_atoms = n_atoms;
    t.positions.assign(n_frames * n_atoms * 3, 0.0);
    // A zero cell has no volume, so check_trajectory_cells refuses these frames until real cells
    // are written in.
    t.cells.assign(n_frames * 9, 0.0);
    t.frame_index.resize(n_frames);
    for (std::size_t f = 0; f < n_frames; ++f) t.frame_index[f] = f;
    return t;
}

void check_trajectory_shape(const Trajectory& t) {
    // The size of images matters only with image flags; under the other continuities it is not
    // looked at.
    const bool images_fit = t.continuity != Continuity::image_flags || t.images.size() == t.positions.size();
    if (t.positions.size() != t.n_frames * t.n_atoms * 3 || t.cells.size() != t.n_frames * 9 ||
        t.frame_index.size() != t.n_frames || !images_fit) {
        throw Error(fmt::format("Trajectory arrays do not match their shape ({} frames, {} atoms)", t.n_frames, t.n_atoms));
    }
}

std::string frame_name(std::size_t index) { return fmt::format("frame index {}", index); }

std::string atom_count_message(std::size_t index, std::size_t count, std::size_t first) {
    return fmt::format("The {} holds {} atoms, but the first frame holds {}", frame_name(index), count, first);
}

void check_frame_numbers(std::size_t index, std::span<const double> positions, const Eigen::Matrix3d& cell) {
    if (!cell.allFinite()) throw Error(fmt::format("The cell of the {} holds a number that is not finite", frame_name(index)));
    for (std::size_t v = 0; v < positions.size(); ++v) {
        if (std::isfinite(positions[v])) continue;
        // Values run x, y, z per atom, so value 7 is the y of atom 2; the message then prints that
        // atom's whole triple.
        const std::size_t i = v / 3;
        throw Error(fmt::format("Atom {} of the {} has a position that is not finite ({}, {}, {})", i, frame_name(index),
                                positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]));
    }
}

void check_trajectory_numbers(const Trajectory& t) {
    for (std::size_t f = 0; f < t.n_frames; ++f) {
        // Passes the source index, so if frames 10 and 20 were kept, a bad second frame is
        // reported as 20.
        check_frame_numbers(t.frame_index[f], std::span<const double>(t.frame_positions(f), 3 * t.n_atoms), t.cell(f));
    }
}

void check_trajectory_cells(const Trajectory& t) {
    for (std::size_t f = 0; f < t.n_frames; ++f) {
        if (const std::string fault = cell_fault(t.cell(f)); !fault.empty()) {
            throw Error(fmt::format("The cell of the {} is not usable: {}", frame_name(t.frame_index[f]), fault));
        }
    }
}

// fixed_count_ tells a given count of 0 from no count at all, which n_atoms alone could not.
TrajectoryPacker::TrajectoryPacker(Continuity continuity, std::optional<std::size_t> n_atoms)
    : fixed_count_(n_atoms.has_value()) {
    out_.continuity = continuity;
    out_.n_atoms = n_atoms.value_or(0);
}

// The sizes come from n_atoms, which is still 0 before the first frame unless a count was given;
// position storage would then not be reserved.
void TrajectoryPacker::reserve(std::size_t frames) {
    out_.positions.reserve(frames * 3 * out_.n_atoms);
    // Has to follow the reserve, which settles the buffer's address and capacity; the length is
    // passed in bytes.
    util::advise_large_pages(out_.positions.data(), out_.positions.capacity() * sizeof(double));
    if (out_.continuity == Continuity::image_flags) out_.images.reserve(frames * 3 * out_.n_atoms);
    out_.cells.reserve(frames * 9);
    out_.frame_index.reserve(frames);
}

// Both refusals come before the first insertion, so a rejected frame leaves the arrays and the
// frame count unchanged.
void TrajectoryPacker::add(std::size_t index, const TrajectoryFrame& frame) {
    if (out_.n_frames == 0 && !fixed_count_) out_.n_atoms = frame.positions.size();
    const std::size_t n = out_.n_atoms;
    if (frame.positions.size() < n) {
        throw Error(atom_count_message(index, frame.positions.size(), n));
    }
    const bool with_images = out_.continuity == Continuity::image_flags;
    if (with_images && frame.images.size() < n) {
        throw Error(fmt::format("The {} lacks image flags for some atoms", frame_name(index)));
    }
    // Rows of three are packed without padding, so a frame is appended as one range (no
    // zero-filling first).
    static_assert(sizeof(std::array<double, 3>) == 3 * sizeof(double));
    static_assert(sizeof(std::array<std::int32_t, 3>) == 3 * sizeof(std::int32_t));
    // front() is undefined on an empty vector. Positions can be empty here only when n is 0, and a
    // null pointer then forms an empty range.
    const double* positions = frame.positions.empty() ? nullptr : frame.positions.front().data();
    // Copies exactly n rows: with n = 2, six values, even if the frame holds more atoms.
    out_.positions.insert(out_.positions.end(), positions, positions + 3 * n);
    if (with_images) {
        const std::int32_t* images = frame.images.empty() ? nullptr : frame.images.front().data();
        out_.images.insert(out_.images.end(), images, images + 3 * n);
    }
    out_.cells.insert(out_.cells.end(), frame.cell.data(), frame.cell.data() + 9);
    out_.frame_index.push_back(index);
    ++out_.n_frames;
}

// Callable only on an rvalue, since the arrays are moved out and the packer is spent afterwards.
Trajectory TrajectoryPacker::finish(std::vector<AtomInfo> atoms) && {
    if ((out_.n_frames > 0 || fixed_count_) && atoms.size() != out_.n_atoms) {
        throw Error(fmt::format("The first frame holds {} atoms, but {} atom records were read", out_.n_atoms,
                                atoms.size()));
    }
    // Without frames or a given count, the atom records alone decide the atom count.
    if (out_.n_frames == 0) out_.n_atoms = atoms.size();
    out_.atoms = std::move(atoms);
    return std::move(out_);
}

}  // namespace zolt
