#include "zolt/analysis/pair_search.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>

namespace zolt::analysis {
namespace {

// Cells per axis are capped so that the grid never holds many more cells than atoms; wider
// cells only add candidates, never lose pairs.
std::size_t max_cells(std::size_t n_atoms) { return std::max<std::size_t>(64, 4 * n_atoms); }

bool all_finite(const Eigen::Matrix3d& m) { return m.allFinite(); }

// Distinct neighbour cells of cell c along an axis of n cells: c-1, c, c+1 wrapped, each once.
int neighbour_cells(int c, int n, int out[3]) {
    if (n == 1) {
        out[0] = 0;
        return 1;
    }
    if (n == 2) {
        out[0] = 0;
        out[1] = 1;
        return 2;
    }
    out[0] = c == 0 ? n - 1 : c - 1;
    out[1] = c;
    out[2] = c == n - 1 ? 0 : c + 1;
    return 3;
}

// B atoms per full-width cell from which half-width cells are used (measured with
// bench/analysis_bench on the LJ liquid: about even for type 2 at 5 per cell, 25% faster for
// type 1 at 19 per cell).
constexpr double kHalfCellsFrom = 10.0;

// Candidates gathered per pass of the pair loop.
constexpr std::uint32_t kBatch = 64;

inline void add_pair(double d2, double dr, std::span<std::uint64_t> histogram) {
    const auto bin = static_cast<std::size_t>(std::sqrt(d2) / dr);
    if (bin < histogram.size()) ++histogram[bin];
}

}  // namespace

FramePairSearch::FramePairSearch(const double* positions, const Eigen::Matrix3d& cell, const Selection& a,
                                 const Selection& b, double r_max, const std::uint64_t* keys)
    : h_(cell.transpose()), r_max_(r_max) {
    const double det = h_.determinant();
    usable_ = all_finite(h_) && std::isfinite(det) && det != 0.0;
    if (!usable_) return;
    h_inv_ = h_.inverse();
    if (!all_finite(h_inv_)) {
        usable_ = false;
        return;
    }
    // Plane spacing along each fractional axis is 1 / |column k of H^-1|. Cells at least
    // r_max / reach wide put every pair within r_max at most `reach` cells apart.
    double spacing[3];
    for (int k = 0; k < 3; ++k) spacing[k] = 1.0 / h_inv_.col(k).norm();
    const auto size_grid = [&](int reach, int out[3]) {
        double cells = 1.0, n[3];
        for (int k = 0; k < 3; ++k) {
            n[k] = std::max(1.0, std::floor(std::min(spacing[k] * reach / r_max_, 1e9)));
            cells *= n[k];
        }
        const auto limit = static_cast<double>(max_cells(b.size()));
        if (cells > limit) {
            const double shrink = std::cbrt(cells / limit);
            for (double& nk : n) nk = std::max(1.0, std::floor(nk / shrink));
        }
        bool distinct = true;  // every neighbour cell, across the boundary or not, is another cell
        for (int k = 0; k < 3; ++k) {
            out[k] = static_cast<int>(n[k]);
            distinct = distinct && out[k] >= 2 * reach + 1;
        }
        return distinct;
    };
    // Half-width cells cut the searched volume from 27 to about 16 r_max³; they pay off once
    // full-width cells hold enough B atoms to outweigh visiting 25 ranges instead of 9.
    reach_ = 1;
    shifted_images_ = size_grid(1, n_);
    const double per_cell = static_cast<double>(b.size()) / (static_cast<double>(n_[0]) * n_[1] * n_[2]);
    int half[3];
    if (shifted_images_ && per_cell >= kHalfCellsFrom && size_grid(2, half)) {
        reach_ = 2;
        std::copy(half, half + 3, n_);
    }
    orthorhombic_ = true;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            if (r != col && std::abs(h_(r, col)) >= 1e-6) orthorhombic_ = false;
    fill(a_, positions, a, keys);
    fill(b_, positions, b, keys);
}

void FramePairSearch::fill(Grid& grid, const double* positions, const Selection& group,
                           const std::uint64_t* keys) const {
    const std::size_t n_cells = static_cast<std::size_t>(n_[0]) * n_[1] * n_[2];
    struct Entry {
        Eigen::RowVector3d x, wrapped;
        std::uint64_t key;
        std::uint32_t cell;
    };
    std::vector<Entry> entries;
    entries.reserve(group.size());
    for (std::uint64_t index : group) {
        const Eigen::RowVector3d x(positions[index * 3], positions[index * 3 + 1], positions[index * 3 + 2]);
        const Eigen::RowVector3d s = x * h_inv_;
        if (!s.allFinite()) continue;
        const Eigen::RowVector3d image = s.array().floor();
        const Eigen::RowVector3d s_wrapped = s - image;
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = std::min(n_[k] - 1, static_cast<int>(s_wrapped[k] * n_[k]));
        entries.push_back({x, x - image * h_, keys ? keys[index] : index, cell_id(c[0], c[1], c[2])});
    }
    grid.start.assign(n_cells + 1, 0);
    for (const Entry& e : entries) ++grid.start[e.cell + 1];
    for (std::size_t c = 0; c < n_cells; ++c) grid.start[c + 1] += grid.start[c];
    std::vector<std::uint32_t> next(grid.start.begin(), grid.start.end() - 1);
    const std::size_t m = entries.size();
    for (auto* v : {&grid.x, &grid.y, &grid.z, &grid.ux, &grid.uy, &grid.uz}) v->resize(m);
    grid.key.resize(m);
    grid.cell_of.resize(m);
    for (const Entry& e : entries) {
        const std::uint32_t at = next[e.cell]++;
        grid.x[at] = e.wrapped[0];
        grid.y[at] = e.wrapped[1];
        grid.z[at] = e.wrapped[2];
        grid.ux[at] = e.x[0];
        grid.uy[at] = e.x[1];
        grid.uz[at] = e.x[2];
        grid.key[at] = e.key;
        grid.cell_of[at] = e.cell;
    }
}

void FramePairSearch::count(std::size_t begin, std::size_t end, double dr, std::span<std::uint64_t> histogram) const {
    if (!usable_) return;
    if (!shifted_images_) {
        for (std::size_t e = begin; e < end; ++e) count_rounded(e, dr, histogram);
        return;
    }
    // Every neighbour cell is distinct, and one reached across the boundary holds the images
    // shifted by one lattice vector, so pairs need no rounding. A entries are sorted by cell:
    // each run of one cell visits its neighbours together. Along z the neighbour cells are
    // adjacent in memory, so they form one range unless the run sits near a z boundary.
    const double r2 = r_max_ * r_max_;
    const Grid& b = b_;
    Eigen::RowVector3d shifts[3][3][3];
    for (int ix = -1; ix <= 1; ++ix)
        for (int iy = -1; iy <= 1; ++iy)
            for (int iz = -1; iz <= 1; ++iz) shifts[ix + 1][iy + 1][iz + 1] = Eigen::RowVector3d(ix, iy, iz) * h_;

    struct Range {
        std::uint32_t first, last;
        const Eigen::RowVector3d* shift;
    };
    const int reach = reach_;
    // Cell c + o along an axis of n cells (n > 2 reach), and the image it lies in.
    const auto wrap = [](int c, int n, int& image) {
        image = c < 0 ? -1 : (c >= n ? 1 : 0);
        return c - image * n;
    };
    std::size_t e = begin;
    while (e < end) {
        const std::uint32_t cell = a_.cell_of[e];
        std::size_t run_end = e + 1;
        while (run_end < end && a_.cell_of[run_end] == cell) ++run_end;
        const int cz = static_cast<int>(cell % n_[2]);
        const int cy = static_cast<int>((cell / n_[2]) % n_[1]);
        const int cx = static_cast<int>(cell / (static_cast<std::uint32_t>(n_[2]) * n_[1]));

        Range ranges[50];
        int n_ranges = 0;
        for (int ox = -reach; ox <= reach; ++ox) {
            int ix = 0;
            const int nx = wrap(cx + ox, n_[0], ix);
            for (int oy = -reach; oy <= reach; ++oy) {
                int iy = 0;
                const int ny = wrap(cy + oy, n_[1], iy);
                const auto add = [&](int z_first, int z_last, int iz) {
                    const std::uint32_t first = b.start[cell_id(nx, ny, z_first)], last = b.start[cell_id(nx, ny, z_last) + 1];
                    if (first < last) ranges[n_ranges++] = {first, last, &shifts[ix + 1][iy + 1][iz + 1]};
                };
                const int z_lo = cz - reach, z_hi = cz + reach;
                if (z_lo < 0) {
                    add(0, z_hi, 0);
                    add(z_lo + n_[2], n_[2] - 1, -1);
                } else if (z_hi >= n_[2]) {
                    add(z_lo, n_[2] - 1, 0);
                    add(0, z_hi - n_[2], 1);
                } else {
                    add(z_lo, z_hi, 0);
                }
            }
        }

        for (; e < run_end; ++e) {
            const std::uint64_t i = a_.key[e];
            for (int r = 0; r < n_ranges; ++r) {
                const Eigen::RowVector3d& shift = *ranges[r].shift;
                const double px = a_.x[e] - shift[0], py = a_.y[e] - shift[1], pz = a_.z[e] - shift[2];
                // Candidates within r_max are gathered without branching, then binned.
                for (std::uint32_t j0 = ranges[r].first; j0 < ranges[r].last; j0 += kBatch) {
                    const std::uint32_t j1 = std::min<std::uint32_t>(j0 + kBatch, ranges[r].last);
                    double near_d2[kBatch];
                    std::uint32_t near_j[kBatch];
                    std::uint32_t found = 0;
                    for (std::uint32_t j = j0; j < j1; ++j) {
                        const double dx = px - b.x[j], dy = py - b.y[j], dz = pz - b.z[j];
                        const double d2 = dx * dx + dy * dy + dz * dz;
                        near_d2[found] = d2;
                        near_j[found] = j;
                        found += d2 < r2 ? 1u : 0u;
                    }
                    for (std::uint32_t k = 0; k < found; ++k) {
                        if (b.key[near_j[k]] != i) add_pair(near_d2[k], dr, histogram);
                    }
                }
            }
        }
    }
}

void FramePairSearch::count_rounded(std::size_t e, double dr, std::span<std::uint64_t> histogram) const {
    // Fewer than three cells along some axis: visit each neighbour cell once and take the
    // minimum image of every pair by rounding, from the input coordinates.
    const double r2 = r_max_ * r_max_;
    const Grid& b = b_;
    const std::uint64_t i = a_.key[e];
    const std::uint32_t cell = a_.cell_of[e];
    int xs[3], ys[3], zs[3];
    const int nxs = neighbour_cells(static_cast<int>(cell / (static_cast<std::uint32_t>(n_[2]) * n_[1])), n_[0], xs);
    const int nys = neighbour_cells(static_cast<int>((cell / n_[2]) % n_[1]), n_[1], ys);
    const int nzs = neighbour_cells(static_cast<int>(cell % n_[2]), n_[2], zs);
    const Eigen::RowVector3d xi(a_.ux[e], a_.uy[e], a_.uz[e]);
    const Eigen::Vector3d edge = h_.diagonal();
    for (int p = 0; p < nxs; ++p) {
        for (int q = 0; q < nys; ++q) {
            for (int r = 0; r < nzs; ++r) {
                const std::uint32_t c = cell_id(xs[p], ys[q], zs[r]);
                for (std::uint32_t j = b.start[c], stop = b.start[c + 1]; j < stop; ++j) {
                    const Eigen::RowVector3d xj(b.ux[j], b.uy[j], b.uz[j]);
                    double d2;
                    if (orthorhombic_) {
                        Eigen::RowVector3d d = xi - xj;
                        for (int k = 0; k < 3; ++k) d[k] -= edge[k] * std::round(d[k] / edge[k]);
                        d2 = d.squaredNorm();
                    } else {
                        Eigen::RowVector3d s = (xj - xi) * h_inv_;
                        for (int k = 0; k < 3; ++k) s[k] -= std::round(s[k]);
                        d2 = (s * h_).squaredNorm();
                    }
                    if (d2 < r2 && b.key[j] != i) add_pair(d2, dr, histogram);
                }
            }
        }
    }
}

}  // namespace zolt::analysis
