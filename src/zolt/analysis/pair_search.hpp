#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "zolt/analysis/selection.hpp"
#include "zolt/model/point_grid.hpp"

namespace zolt::analysis {

// Counts the pairs of one frame into a distance histogram: every ordered (i from A, j from B)
// with key(i) != key(j) whose minimum-image distance d < r_max adds one to bin floor(d / dr)
// when that bin exists. The key of an atom is its index, or the entry of `keys` when given (to
// leave out pairs within one molecule). In an orthorhombic cell (off-diagonal entries below
// 1e-6) the minimum image is taken per axis, Δ - L round(Δ / L); in any other cell by rounding
// fractional differences, s - round(s) with s = cell^-1 (x_j - x_i) (rounding half away from
// zero). `cell` holds the lattice vectors as columns.
//
// Both groups are binned alike on the shared grid (PointGrid), in bins at least r_max / reach
// wide along each plane normal (reach 2 where the box holds five such bins per axis and the bins
// of full width would hold many atoms, else 1), so every pair within r_max lies within `reach`
// bins; this holds for tilted cells too, and the counts equal those of the all-pairs loop apart
// from rounding at bin edges. With 2 reach + 1 or more bins along every axis, a neighbour bin
// across the boundary holds the images shifted by one lattice vector, and pairs need no rounding.
// Atoms with non-finite coordinates and frames with a singular or non-finite cell add nothing,
// as their distances are not numbers. When A and B are the same list, each unordered pair is
// measured once and counted for both orders (the half shell of neighbour bins).
class FramePairSearch {
public:
    FramePairSearch(const double* positions, const Eigen::Matrix3d& cell, const Selection& a, const Selection& b,
                    double r_max, const std::uint64_t* keys = nullptr);

    // Number of group-A entries; count() takes ranges of it so a frame can be split into tasks.
    std::size_t size_a() const { return a_.size(); }
    // Neighbour bins searched on each side: 1, or 2 with half-width bins; 0 for a frame
    // searched by rounding every pair (fewer than 2 reach + 1 bins on some axis).
    int reach() const { return b_.shifted_images() ? b_.shape().span : 0; }
    // Adds the pairs of the A entries [begin, end) (in the search's own order) to `histogram`.
    // Returns how many distances were measured on the way (binned or not), the work done.
    std::uint64_t count(std::size_t begin, std::size_t end, double dr, std::span<std::uint64_t> histogram) const;

private:
    std::uint64_t count_rounded(std::size_t e, double dr, std::span<std::uint64_t> histogram) const;

    double r_max_;
    bool usable_ = true;
    bool orthorhombic_ = false;
    bool same_groups_ = false;  // A and B list the same atoms in the same order
    PointGrid a_, b_;
    std::vector<Eigen::Vector3d> a_input_, b_input_;  // input coordinates of each group
    std::vector<std::uint64_t> a_key_, b_key_;        // pair key per stored slot (atom index or molecule)
};

}  // namespace zolt::analysis
