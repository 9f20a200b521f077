#include "zolt/analysis/trajectory_loader.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/io/gromacs_gro.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/progress.hpp"
#include "zolt/util/text.hpp"

namespace zolt::analysis {
namespace {

LoadedTrajectory load_gro(const std::string& path, util::ProgressMeter* progress) {
    io::GromacsTrajectory trajectory = io::GromacsTrajectory::open(path);
    std::vector<io::GroFrame> frames;
    while (auto frame = trajectory.next()) {
        frames.push_back(std::move(*frame));
        if (progress) progress->advance();
    }
    if (frames.empty()) throw Error("No frames found in GRO file");

    // Atom lines too short to carry coordinates are dropped from a frame's positions, which
    // would shift every later atom against its record: each frame must hold a position for
    // every atom record.
    const std::size_t n = trajectory.atoms.size();
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (frames[f].positions.size() < n) {
            throw Error(fmt::format("GRO frame {} holds {} positions for {} atoms", f + 1, frames[f].positions.size(), n));
        }
    }
    LoadedTrajectory out;
    out.arrays = io::TrajectoryArrays::zeros(frames.size(), n);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        double* dst = out.arrays.positions.data() + f * n * 3;
        for (std::size_t i = 0; i < n; ++i) std::copy_n(frames[f].positions[i].data(), 3, dst + i * 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out.arrays.boxes[f * 9 + r * 3 + c] = frames[f].box(r, c);
    }
    out.atoms = std::move(trajectory.atoms);
    return out;
}

LoadedTrajectory load_dump(const std::string& path, util::ProgressMeter* progress) {
    io::LammpsTrajectory trajectory = io::parse_dump_file(path, progress);
    if (trajectory.frames.empty()) throw Error("No frames found in LAMMPS dump file");
    const io::LammpsFrame& first = trajectory.frames.front();
    LoadedTrajectory out;
    out.atoms.reserve(first.types.size());
    for (std::size_t i = 0; i < first.types.size(); ++i) {
        AtomInfo info;
        info.element = first.elements ? (*first.elements)[i] : std::to_string(first.types[i]);
        info.res_name = "UNK";
        info.index = i;
        info.type_id = first.types[i];
        out.atoms.push_back(std::move(info));
    }
    out.arrays = io::traj_to_arrays(trajectory);
    return out;
}

}  // namespace

LoadedTrajectory load_trajectory(const std::string& path, util::ProgressMeter* progress) {
    if (util::to_lower(path).ends_with(".gro")) return load_gro(path, progress);
    return load_dump(path, progress);
}

}  // namespace zolt::analysis
