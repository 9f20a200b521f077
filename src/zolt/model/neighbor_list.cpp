#include "zolt/model/neighbor_list.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "zolt/model/minimum_image.hpp"
#include "zolt/model/pool_loops.hpp"
#include "zolt/util/interrupt.hpp"

namespace zolt {
namespace {

// Bins per cutoff length along each cell height: bins of cutoff/2 search 5 bins per axis,
// a smaller volume than 3 bins of a whole cutoff.
constexpr double kBinsPerCutoff = 2.0;
// Atoms handled by one task; each task keeps its own pair list.
constexpr std::size_t kChunk = 512;

struct Slot {
    Eigen::Vector3d position;
    std::uint64_t index;
};

// A cell list over fractional coordinates. Each atom is binned by its fractional coordinates
// taken modulo 1. The minimum image of a pair has fractional components g_k with
// |g_k| <= 0.5 and |g_k| <= cutoff * |row k of inv_cell|, and g is congruent modulo 1 to the
// difference of the two wrapped coordinates, so along axis k the partner lies at most
// ceil(t_k * n_k) bins away (circularly), t_k being the smaller bound plus a rounding margin.
struct Grid {
    std::array<std::size_t, 3> n{1, 1, 1};
    std::array<std::size_t, 3> reach{0, 0, 0};
    std::array<bool, 3> whole_axis{true, true, true};
    std::vector<std::size_t> start;  // slots of flat bin b: [start[b], start[b + 1])
    std::vector<Slot> slots;

    std::size_t flat(std::size_t x, std::size_t y, std::size_t z) const { return (x * n[1] + y) * n[2] + z; }
};

// Bin counts and search reach per axis.
void size_grid(Grid& grid, const System& system, double cutoff, std::size_t n_binned,
               const Eigen::Vector3d& max_abs_position) {
    const std::size_t cap = std::max<std::size_t>(27, 2 * n_binned);
    std::array<double, 3> t{};
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d row = system.inv_cell.row(k).transpose();
        const double inv_height = row.norm();
        // Rounding of inv_cell * r_i and of inv_cell * (r_i - r_j) differ by a few ulps of
        // the largest fractional coordinate; the margin covers that.
        const double scale = row.cwiseAbs().dot(max_abs_position);
        const double margin = 1e-12 + 64.0 * DBL_EPSILON * (scale + 1.0);
        t[k] = std::min(0.5, cutoff * inv_height * (1.0 + 1e-9)) + margin;
        const double bins = kBinsPerCutoff / (cutoff * inv_height);
        grid.n[k] = bins >= 1.0 ? static_cast<std::size_t>(std::min(bins, static_cast<double>(cap))) : 1;
    }
    // Keep the bin count proportional to the atom count when the cutoff is tiny.
    const auto product = [&] { return static_cast<double>(grid.n[0]) * static_cast<double>(grid.n[1]) * static_cast<double>(grid.n[2]); };
    while (product() > static_cast<double>(cap)) {
        const double shrink = std::cbrt(static_cast<double>(cap) / product());
        for (auto& nk : grid.n) nk = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(nk) * shrink));
    }
    for (int k = 0; k < 3; ++k) {
        const double reach = std::ceil(t[k] * static_cast<double>(grid.n[k]));
        grid.whole_axis[k] = !(reach < static_cast<double>(grid.n[k])) || 2 * static_cast<std::size_t>(reach) + 1 >= grid.n[k];
        grid.reach[k] = grid.whole_axis[k] ? 0 : static_cast<std::size_t>(reach);
    }
}

Grid build_grid(const System& system, double cutoff) {
    constexpr std::size_t kNever = static_cast<std::size_t>(-1);
    const std::size_t n_atoms = system.atoms.size();
    Grid grid;
    std::vector<std::size_t> bin_of(n_atoms, 0);  // flat bin, kNever for atoms that pair with nothing

    // A non-finite cell gives non-finite images everywhere: one bin, every pair tested.
    if (system.cell.allFinite() && system.inv_cell.allFinite()) {
        // An atom with a non-finite coordinate has a non-finite image to every partner.
        Eigen::Vector3d max_abs = Eigen::Vector3d::Zero();
        std::size_t n_binned = 0;
        for (std::size_t a = 0; a < n_atoms; ++a) {
            const Eigen::Vector3d& r = system.atoms[a].position;
            if (!r.allFinite()) {
                bin_of[a] = kNever;
                continue;
            }
            ++n_binned;
            max_abs = max_abs.cwiseMax(r.cwiseAbs());
        }
        size_grid(grid, system, cutoff, n_binned, max_abs);
        for (std::size_t a = 0; a < n_atoms; ++a) {
            if (bin_of[a] == kNever) continue;
            const Eigen::Vector3d f = system.inv_cell * system.atoms[a].position;
            std::array<std::size_t, 3> b{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const double s = f[k] - std::floor(f[k]);  // in [0, 1]
                if (std::isfinite(s)) b[k] = std::min(grid.n[k] - 1, static_cast<std::size_t>(s * static_cast<double>(grid.n[k])));
            }
            bin_of[a] = grid.flat(b[0], b[1], b[2]);
        }
    }

    // Counting sort of the atoms by bin.
    const std::size_t n_bins = grid.n[0] * grid.n[1] * grid.n[2];
    grid.start.assign(n_bins + 1, 0);
    for (const std::size_t b : bin_of) {
        if (b != kNever) ++grid.start[b + 1];
    }
    for (std::size_t b = 0; b < n_bins; ++b) grid.start[b + 1] += grid.start[b];
    std::vector<std::size_t> fill(grid.start.begin(), grid.start.end() - 1);
    grid.slots.resize(grid.start[n_bins]);
    for (std::size_t a = 0; a < n_atoms; ++a) {
        if (bin_of[a] != kNever) grid.slots[fill[bin_of[a]]++] = Slot{system.atoms[a].position, a};
    }
    return grid;
}

// The bins searched along axis k around bin `center`, each once.
void axis_bins(const Grid& grid, int k, std::size_t center, std::vector<std::size_t>& out) {
    out.clear();
    if (grid.whole_axis[k]) {
        for (std::size_t b = 0; b < grid.n[k]; ++b) out.push_back(b);
        return;
    }
    const std::size_t first = center + grid.n[k] - grid.reach[k];
    for (std::size_t t = 0; t <= 2 * grid.reach[k]; ++t) out.push_back((first + t) % grid.n[k]);
}

// The same bins along the last axis as at most two runs [first, last] of consecutive bins,
// whose atoms are consecutive slots.
std::size_t last_axis_runs(const Grid& grid, std::size_t center, std::array<std::array<std::size_t, 2>, 2>& runs) {
    const std::size_t n = grid.n[2], r = grid.reach[2];
    if (grid.whole_axis[2]) {
        runs[0] = {0, n - 1};
        return 1;
    }
    if (center < r) {
        runs[0] = {0, center + r};
        runs[1] = {n - (r - center), n - 1};
        return 2;
    }
    if (center + r >= n) {
        runs[0] = {0, center + r - n};
        runs[1] = {center - r, n - 1};
        return 2;
    }
    runs[0] = {center - r, center + r};
    return 1;
}

// Where the pairs of one atom lie among the per-task lists.
struct Segment {
    std::size_t task = 0;
    std::size_t first = 0;
    std::size_t count = 0;
};

}  // namespace

std::vector<NeighborPair> get_neighbor_list(const System& system, double cutoff) {
    const std::size_t n_atoms = system.atoms.size();
    const double cutoff_sq = cutoff * cutoff;
    // Nothing is closer than a zero (or NaN) cutoff.
    if (n_atoms < 2 || !(cutoff_sq > 0.0)) return {};
    const Grid grid = build_grid(system, std::abs(cutoff));

    // Atoms are visited bin by bin, so that neighbouring bins stay in cache; each task takes a
    // run of bins holding about kChunk atoms and lists the pairs (i, j > i) of each of its atoms.
    const std::size_t n_bins = grid.start.size() - 1;
    const std::size_t bins_per_task = std::max<std::size_t>(1, n_bins * kChunk / std::max<std::size_t>(1, grid.slots.size()));
    const std::size_t n_tasks = (n_bins + bins_per_task - 1) / bins_per_task;
    std::vector<std::vector<NeighborPair>> lists(n_tasks);
    std::vector<Segment> segments(n_atoms);
    parallel_each(n_tasks, [&](std::size_t task) {
        util::check_interrupt();
        std::vector<NeighborPair>& pairs = lists[task];
        std::vector<NeighborPair> found;
        std::array<std::vector<std::size_t>, 2> bins;
        std::array<std::array<std::size_t, 2>, 2> runs{};
        const std::size_t bin_end = std::min(n_bins, (task + 1) * bins_per_task);
        for (std::size_t b = task * bins_per_task; b < bin_end; ++b) {
            if (grid.start[b] == grid.start[b + 1]) continue;
            axis_bins(grid, 0, b / (grid.n[1] * grid.n[2]), bins[0]);
            axis_bins(grid, 1, (b / grid.n[2]) % grid.n[1], bins[1]);
            const std::size_t n_runs = last_axis_runs(grid, b % grid.n[2], runs);
            for (std::size_t si = grid.start[b]; si < grid.start[b + 1]; ++si) {
                const std::uint64_t i = grid.slots[si].index;
                const Eigen::Vector3d ri = grid.slots[si].position;
                found.clear();
                for (const std::size_t x : bins[0]) {
                    for (const std::size_t y : bins[1]) {
                        for (std::size_t run = 0; run < n_runs; ++run) {
                            const std::size_t end = grid.start[grid.flat(x, y, runs[run][1]) + 1];
                            for (std::size_t s = grid.start[grid.flat(x, y, runs[run][0])]; s < end; ++s) {
                                const Slot& slot = grid.slots[s];
                                if (slot.index <= i) continue;
                                const Eigen::Vector3d d = minimum_image(system, ri - slot.position);
                                const double d_sq = d.x() * d.x() + d.y() * d.y() + d.z() * d.z();
                                if (d_sq < cutoff_sq) found.push_back(NeighborPair{i, slot.index, std::sqrt(d_sq)});
                            }
                        }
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
    parallel_each(n_atoms, [&](std::size_t i) {
        const Segment& seg = segments[i];
        const auto from = lists[seg.task].begin() + static_cast<std::ptrdiff_t>(seg.first);
        std::copy(from, from + static_cast<std::ptrdiff_t>(seg.count), out.begin() + static_cast<std::ptrdiff_t>(offset[i]));
    });
    return out;
}

}  // namespace zolt
