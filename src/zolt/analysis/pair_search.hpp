#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "zolt/analysis/selection.hpp"

namespace zolt::analysis {

// Counts the pairs of one frame into a distance histogram: every ordered (i from A, j from B)
// with key(i) != key(j) whose minimum-image distance d < r_max adds one to bin floor(d / dr)
// when that bin exists. The key of an atom is its index, or the entry of `keys` when given (to
// leave out pairs within one molecule). In an orthorhombic cell (off-diagonal entries below
// 1e-6) the minimum image is taken per axis, Δ - L round(Δ / L); in any other cell by rounding
// fractional differences, s - round(s) with s = (x_j - x_i) H^-1. `cell` holds the lattice
// vectors as columns; the search works with H = its transpose, whose rows they are.
//
// The search bins both groups into a grid over fractional coordinates whose cells are at least
// r_max / reach wide along each plane normal (reach 2 where the box holds five such cells per
// axis, else 1), so every pair within r_max lies within `reach` cells; this holds for tilted
// cells too, and the counts equal those of the all-pairs loop apart from rounding at bin edges.
// With 2 reach + 1 or more cells along every axis, a neighbour cell across the boundary holds
// the images shifted by one lattice vector, and pairs need no rounding at all.
// Atoms with non-finite coordinates and frames with a singular or non-finite cell add nothing,
// as their distances are not numbers.
class FramePairSearch {
public:
    FramePairSearch(const double* positions, const Eigen::Matrix3d& cell, const Selection& a, const Selection& b,
                    double r_max, const std::uint64_t* keys = nullptr);

    // Number of group-A entries; count() takes ranges of it so a frame can be split into tasks.
    std::size_t size_a() const { return a_.key.size(); }
    // Neighbour cells searched on each side: 1, or 2 with half-width cells; 0 for a frame
    // searched by rounding every pair (fewer than 2 reach + 1 cells on some axis).
    int reach() const { return shifted_images_ ? reach_ : 0; }
    // Adds the pairs of the A entries [begin, end) (in the search's own order) to `histogram`.
    void count(std::size_t begin, std::size_t end, double dr, std::span<std::uint64_t> histogram) const;

private:
    struct Grid {
        std::vector<double> x, y, z;         // wrapped Cartesian coordinates, sorted by cell
        std::vector<double> ux, uy, uz;      // input coordinates, same order
        std::vector<std::uint64_t> key;      // pair key of each entry (atom index or molecule)
        std::vector<std::uint32_t> cell_of;  // cell of each entry
        std::vector<std::uint32_t> start;    // entries of cell c: [start[c], start[c + 1])
    };
    void fill(Grid& grid, const double* positions, const Selection& group, const std::uint64_t* keys) const;
    void count_rounded(std::size_t e, double dr, std::span<std::uint64_t> histogram) const;
    std::uint32_t cell_id(int cx, int cy, int cz) const { return static_cast<std::uint32_t>(cz + n_[2] * (cy + n_[1] * cx)); }

    Eigen::Matrix3d h_, h_inv_;
    double r_max_;
    int n_[3] = {1, 1, 1};
    bool usable_ = true;
    int reach_ = 1;                // neighbour cells searched on each side
    bool shifted_images_ = false;  // 2 reach + 1 or more cells along every axis
    bool orthorhombic_ = false;
    Grid a_, b_;
};

}  // namespace zolt::analysis
