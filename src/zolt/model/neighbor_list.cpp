#include "zolt/model/neighbor_list.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zolt/model/minimum_image.hpp"
#include "zolt/model/point_grid.hpp"
#include "zolt/util/parallel_loops.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt {
namespace {

// Atoms handled by one task; each task keeps its own pair list.
constexpr std::size_t kChunk = 512;

// An atom in grid order with its input position: distances are minimum images of input
// differences, bit for bit those of the all-pairs definition.
struct Slot {
    Eigen::Vector3d position;
    std::uint64_t index;
};

// Where the pairs of one atom lie among the per-task lists.
struct Segment {
    std::size_t task = 0;
    std::size_t first = 0;
    std::size_t count = 0;
};

}  // namespace

std::vector<NeighborPair> get_neighbor_list(const System& system, double cutoff) {
    const std::size_t n_atoms = system.atoms.size();
    // An infinite cutoff asks for every pair.
    if (!(cutoff > 0.0)) throw Error(fmt::format("The neighbour-list cutoff must be a positive number (got {})", cutoff));
    const double cutoff_sq = cutoff * cutoff;
    std::vector<Eigen::Vector3d> positions(n_atoms);
    for (std::size_t a = 0; a < n_atoms; ++a) {
        positions[a] = system.atoms[a].position;
        if (!positions[a].allFinite()) {
            throw Error(fmt::format("Atom {} has a position that is not finite ({}, {}, {}), so its neighbours are unknown",
                                    a, positions[a].x(), positions[a].y(), positions[a].z()));
        }
    }
    if (!system.cell.allFinite()) throw Error("The cell holds a number that is not finite, so no distance is known");
    if (n_atoms < 2) return {};
    // Half-width bins: 5 bins per axis enclose a smaller volume than 3 bins of a whole cutoff.
    const UnitCell cell{UnitCell::Kind::Triclinic, system.cell, system.inv_cell};
    const PointGrid grid(cell, positions,
                         GridSizing{.reach = cutoff, .bins_per_reach = 2, .max_bins = std::max(27.0, 2.0 * static_cast<double>(n_atoms))});
    std::vector<Slot> slots(grid.size());
    for (std::size_t s = 0; s < slots.size(); ++s) slots[s] = Slot{positions[grid.index(s)], grid.index(s)};

    // Atoms are visited bin by bin, so that neighbouring bins stay in cache; each task takes a
    // run of bins holding about kChunk atoms and lists the pairs (i, j > i) of each of its atoms.
    const std::size_t n_bins = grid.bin_count();
    const std::size_t bins_per_task = std::max<std::size_t>(1, n_bins * kChunk / std::max<std::size_t>(1, slots.size()));
    const std::size_t n_tasks = (n_bins + bins_per_task - 1) / bins_per_task;
    std::vector<std::vector<NeighborPair>> lists(n_tasks);
    std::vector<Segment> segments(n_atoms);
    util::parallel_each(n_tasks, [&](std::size_t task) {
        util::check_interrupt();
        std::vector<NeighborPair>& pairs = lists[task];
        std::vector<NeighborPair> found;
        std::vector<PointGrid::Run> runs;
        const std::size_t bin_end = std::min(n_bins, (task + 1) * bins_per_task);
        for (std::size_t b = task * bins_per_task; b < bin_end; ++b) {
            if (grid.bin_begin(b) == grid.bin_end(b)) continue;
            runs.clear();
            grid.for_each_run(b, false, [&](const PointGrid::Run& run) { runs.push_back(run); });
            for (std::size_t si = grid.bin_begin(b); si < grid.bin_end(b); ++si) {
                const std::uint64_t i = slots[si].index;
                const Eigen::Vector3d ri = slots[si].position;
                found.clear();
                for (const PointGrid::Run& run : runs) {
                    for (std::size_t s = run.first; s < run.last; ++s) {
                        const Slot& slot = slots[s];
                        if (slot.index <= i) continue;
                        const Eigen::Vector3d d = minimum_image(system, ri - slot.position);
                        const double d_sq = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
                        if (d_sq < cutoff_sq) found.push_back(NeighborPair{i, slot.index, std::sqrt(d_sq)});
                    }
                }
                std::sort(found.begin(), found.end(), [](const NeighborPair& p, const NeighborPair& q) { return p.j < q.j; });
                segments[i] = Segment{task, pairs.size(), found.size()};
                pairs.insert(pairs.end(), found.begin(), found.end());
            }
        }
    });

    // Gather the segments in atom order.
    std::vector<std::size_t> offset(n_atoms + 1, 0);
    for (std::size_t i = 0; i < n_atoms; ++i) offset[i + 1] = offset[i] + segments[i].count;
    std::vector<NeighborPair> out(offset[n_atoms]);
    util::parallel_each(n_atoms, [&](std::size_t i) {
        const Segment& seg = segments[i];
        const auto from = lists[seg.task].begin() + static_cast<std::ptrdiff_t>(seg.first);
        std::copy(from, from + static_cast<std::ptrdiff_t>(seg.count), out.begin() + static_cast<std::ptrdiff_t>(offset[i]));
    });
    return out;
}

}  // namespace zolt
