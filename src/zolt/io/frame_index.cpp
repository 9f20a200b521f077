/*
 * Finds the byte offset and atom count of each frame, so that a reader can later start in the
 * middle of a trajectory. index_trajectory chooses the indexer by format. The dump indexer walks
 * the lines itself and relies on each frame's atom count to reach the next header, while the .gro
 * indexer lets GromacsTrajectory pass over the frames.
 */
#include "zolt/io/frame_index.hpp"

#include <string_view>

#include <fmt/format.h>

#include "zolt/io/dcd.hpp"
#include "zolt/io/gromacs_binary.hpp"
#include "zolt/io/trajectory_format.hpp"
#include "zolt/io/gromacs_gro.hpp"
#include "zolt/model/trajectory.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/line_error.hpp"
#include "zolt/util/line_reader.hpp"
#include "zolt/util/parse.hpp"
#include "zolt/util/text.hpp"

namespace zolt::io {
namespace {

constexpr std::string_view kTimestepHeader = "ITEM: TIMESTEP";
// Lines of a dump frame between its atom count and its atom lines: box header, three box
// lines, column header.
constexpr int kLinesBeforeAtoms = 5;

}  // namespace

std::vector<FrameLocation> index_lammps_dump(const std::string& path) {
    util::LineReader reader(path);
    std::vector<FrameLocation> frames;
    std::string line;
    // Names the frame last pushed, so a frame must be in `frames` before the first call; with an
    // empty list, size() - 1 would wrap around.
    auto next = [&](std::string_view what) {
        if (!reader.read_line(line)) {
            throw Error(fmt::format("File ends inside {} (expected {})", frame_name(frames.size() - 1), what));
        }
    };
    try {
        // The offset is taken before the read, both at the start and after each frame, so it
        // points at the header line and not past it.
        for (std::uint64_t start = reader.bytes_read(); reader.read_line(line); start = reader.bytes_read()) {
            if (!util::trim(line).starts_with(kTimestepHeader)) continue;
            frames.push_back({start, 0});
            next("the timestep");
            next("the atom count header");
            next("the atom count");
            // `line` holds the count only until the following next() overwrites it, so it is
            // parsed here.
            const std::uint64_t n = util::parse_u64(util::trim(line));
            frames.back().n_atoms = n;
            for (int k = 0; k < kLinesBeforeAtoms; ++k) next("the box and column headers");
            for (std::uint64_t k = 0; k < n; ++k) next("an atom line");
        }
    } catch (const Error& e) {
        util::rethrow_at_line(e, {path, reader.line_number(), line});
    }
    return frames;
}

std::vector<FrameLocation> index_gro_trajectory(const std::string& path) {
    {
        // An empty file yields an empty index here, before GromacsTrajectory gets to open it.
        util::LineReader probe(path);
        std::string line;
        if (!probe.read_line(line)) return {};
    }
    GromacsTrajectory trajectory = GromacsTrajectory::open(path);
    std::vector<FrameLocation> frames;
    while (const auto frame = trajectory.skip()) frames.push_back(*frame);
    return frames;
}

std::vector<FrameLocation> index_trajectory(const std::string& path) {
    switch (trajectory_format(path)) {
        case TrajectoryFormat::gro: return index_gro_trajectory(path);
        case TrajectoryFormat::dcd: return index_dcd(path);
        case TrajectoryFormat::xtc: return index_xtc(path);
        case TrajectoryFormat::trr: return index_trr(path);
        case TrajectoryFormat::lammps_dump: break;
    }
    return index_lammps_dump(path);
}

}  // namespace zolt::io
