#include "zolt/analysis/pair_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <Eigen/LU>

#include "zolt/analysis/distance_bins.hpp"

namespace zolt::analysis {
namespace {

// Bins are capped so that the grid never holds many more bins than atoms; wider bins only add
// candidates, never lose pairs.
double max_bins(std::size_t n_atoms) { return static_cast<double>(std::max<std::size_t>(64, 4 * n_atoms)); }

// B atoms per full-width bin from which half-width bins are used (measured with
// bench/analysis_bench on the LJ liquid: about even for type 2 at 5 per bin, 25% faster for
// type 1 at 19 per bin).
constexpr double kHalfBinsFrom = 10.0;

inline void add_pair(double d2, double dr, std::span<std::uint64_t> histogram) {
    const auto bin = static_cast<std::size_t>(std::sqrt(d2) / dr);
    if (bin < histogram.size()) ++histogram[bin];
}

// The coordinates of a group's atoms, in selection order.
std::vector<Eigen::Vector3d> gather(const double* positions, const Selection& group) {
    std::vector<Eigen::Vector3d> out(group.size());
    for (std::size_t k = 0; k < group.size(); ++k) {
        const double* p = positions + group[k] * 3;
        out[k] = Eigen::Vector3d(p[0], p[1], p[2]);
    }
    return out;
}

}  // namespace

FramePairSearch::FramePairSearch(const double* positions, const Eigen::Matrix3d& cell, const Selection& a,
                                 const Selection& b, double r_max, const std::uint64_t* keys)
    : r_max_(r_max) {
    const double det = cell.determinant();
    usable_ = cell.allFinite() && std::isfinite(det) && det != 0.0;
    if (!usable_) return;
    const UnitCell unit_cell = UnitCell::new_triclinic(cell);
    if (!unit_cell.inverse.allFinite()) {
        usable_ = false;
        return;
    }
    same_groups_ = a == b;
    a_input_ = gather(positions, a);
    b_input_ = gather(positions, b);
    // Half-width bins cut the searched volume from 27 to about 16 r_max³; they pay off once
    // full-width bins hold enough B atoms to outweigh visiting 25 ranges instead of 9. A group
    // with itself keeps full-width bins: its half shell already halves the volume, and the
    // candidates gathered per bin then serve more atoms.
    GridSizing sizing{.reach = r_max, .max_bins = max_bins(b.size()), .max_bins_per_axis = 1e9};
    GridShape shape = GridShape::periodic(unit_cell, sizing);
    const double per_bin = static_cast<double>(b.size()) / static_cast<double>(shape.bin_count());
    if (shape.distinct_neighbours() && per_bin >= kHalfBinsFrom && !same_groups_) {
        sizing.bins_per_reach = 2;
        const GridShape half = GridShape::periodic(unit_cell, sizing);
        if (half.distinct_neighbours()) shape = half;
    }
    orthorhombic_ = true;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            if (r != col && std::abs(cell(r, col)) >= 1e-6) orthorhombic_ = false;
    a_.assign(shape, a_input_);
    b_.assign(shape, b_input_);
    const auto fill_keys = [&](const PointGrid& grid, const Selection& group, std::vector<std::uint64_t>& out) {
        out.resize(grid.size());
        for (std::size_t s = 0; s < grid.size(); ++s) {
            const std::uint64_t atom = group[grid.index(s)];
            out[s] = keys ? keys[atom] : atom;
        }
    };
    fill_keys(a_, a, a_key_);
    fill_keys(b_, b, b_key_);
}

std::uint64_t FramePairSearch::count(std::size_t begin, std::size_t end, double dr,
                                     std::span<std::uint64_t> histogram) const {
    if (!usable_ || begin >= end) return 0;
    std::uint64_t measured = 0;
    if (!b_.shifted_images()) {
        for (std::size_t e = begin; e < end; ++e) measured += count_rounded(e, dr, histogram);
        return measured;
    }
    // Every neighbour bin is distinct, and one reached across the boundary holds the images
    // shifted by one lattice vector, so pairs need no rounding. A entries are sorted by bin:
    // each run of one bin visits its neighbours together. With A = B each unordered pair is met
    // once, from the bins after the home bin and the later slots of the home run, and counts for
    // both of its orders.
    const double r2 = r_max_ * r_max_;
    const bool half = same_groups_;
    DistanceCandidates candidates;
    std::array<PointGrid::Run, 50> runs;
    for (std::size_t bin = a_.bin_of_slot(begin); begin < end; ++bin) {
        const std::size_t bin_end = std::min(end, a_.bin_end(bin));
        if (begin >= bin_end) continue;
        // The B candidates of this bin's neighbours in one list, the home run first, so that
        // with A = B the partners of the k-th atom of the home bin are the entries after k.
        std::size_t n_runs = 0;
        b_.for_each_run(bin, half, [&](const PointGrid::Run& run) {
            runs[n_runs++] = run;
            if (run.home) std::swap(runs[0], runs[n_runs - 1]);
        });
        candidates.clear();
        for (std::size_t r = 0; r < n_runs; ++r) {
            const PointGrid::Run& run = runs[r];
            candidates.append(b_.x(), b_.y(), b_.z(), b_key_.data(), run.first, run.last, run.shift[0], run.shift[1],
                              run.shift[2]);
        }
        const std::size_t home_end = n_runs > 0 && runs[0].home ? runs[0].last - runs[0].first : 0;
        const std::size_t home_first = a_.bin_begin(bin);
        for (std::size_t e = begin; e < bin_end; ++e) {
            const BinProbe probe{a_.x()[e], a_.y()[e], a_.z()[e], a_key_[e], r2, dr, half ? 2u : 1u};
            const std::size_t first = half ? std::min(e - home_first + 1, home_end) : 0;
            measured += bin_distances(candidates, first, probe, histogram);
        }
        begin = bin_end;
    }
    return measured;
}

std::uint64_t FramePairSearch::count_rounded(std::size_t e, double dr, std::span<std::uint64_t> histogram) const {
    // Fewer than three bins along some axis: visit each neighbour bin once and take the minimum
    // image of every pair by rounding, from the input coordinates.
    const double r2 = r_max_ * r_max_;
    const std::uint64_t i = a_key_[e];
    const Eigen::Vector3d xi = a_input_[a_.index(e)];
    const UnitCell& cell = b_.shape().cell;
    const Eigen::Vector3d edge = cell.matrix.diagonal();
    std::uint64_t measured = 0;
    b_.for_each_run(a_.bin_of_slot(e), false, [&](const PointGrid::Run& run) {
        measured += run.last - run.first;
        for (std::size_t j = run.first; j < run.last; ++j) {
            const Eigen::Vector3d& xj = b_input_[b_.index(j)];
            double d2;
            if (orthorhombic_) {
                Eigen::Vector3d d = xi - xj;
                for (int k = 0; k < 3; ++k) d[k] -= edge[k] * round_half_away(d[k] / edge[k]);
                d2 = d.squaredNorm();
            } else {
                d2 = cell.distance_vector(xj, xi).squaredNorm();
            }
            if (d2 < r2 && b_key_[j] != i) add_pair(d2, dr, histogram);
        }
    });
    return measured;
}

}  // namespace zolt::analysis
