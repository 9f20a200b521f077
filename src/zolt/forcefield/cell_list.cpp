#include "zolt/forcefield/cell_list.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zolt::forcefield {
namespace {

// floor(x) as an unsigned count: negative and not-a-number give 0, huge values saturate.
std::size_t saturating_floor(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 9.0e18) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(std::floor(x));
}

// x truncated towards zero; not-a-number gives 0, values beyond 32 bits saturate.
std::int64_t saturating_trunc(double x) {
    if (std::isnan(x)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(std::trunc(std::clamp(x, lo, hi)));
}

std::size_t capped_index(double x, std::size_t count) { return std::min(saturating_floor(x), count - 1); }

// Grid counts: floor(extent / cutoff), at least 1. A sparse or tiny-cutoff grid is coarsened (cells
// only grow, so no pair within the cutoff is lost) to keep the cell count near the atom count.
std::array<std::size_t, 3> grid_counts(const Eigen::Vector3d& extent, double cutoff, std::size_t n_atoms) {
    const double limit = 4.0 * static_cast<double>(n_atoms) + 64.0;
    std::array<std::size_t, 3> n{};
    for (int k = 0; k < 3; ++k) {
        n[k] = std::max<std::size_t>(1, saturating_floor(extent[k] / cutoff));
        n[k] = std::min<std::size_t>(n[k], static_cast<std::size_t>(limit));
    }
    while (static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]) > limit) {
        auto& largest = *std::max_element(n.begin(), n.end());
        largest = std::max<std::size_t>(1, largest / 2);
    }
    return n;
}

}  // namespace

CellList CellList::build(std::span<const Eigen::Vector3d> positions, const UnitCell& cell, double cutoff) {
    CellList list;
    list.cell = cell;
    Eigen::Vector3d extent = Eigen::Vector3d::Zero();
    if (cell.periodic()) {
        // Distance between opposite faces: 1 / |row k of the inverse|.
        for (int k = 0; k < 3; ++k) extent[k] = 1.0 / cell.inverse.row(k).norm();
    } else if (!positions.empty()) {
        Eigen::Vector3d lo = positions[0], hi = positions[0];
        for (const auto& p : positions) {
            lo = lo.cwiseMin(p);
            hi = hi.cwiseMax(p);
        }
        list.origin = lo;
        extent = hi - lo;
    }
    const auto n = grid_counts(extent, cutoff, positions.size());
    list.nx = n[0];
    list.ny = n[1];
    list.nz = n[2];
    for (int k = 0; k < 3; ++k) {
        list.cell_size[k] = cell.periodic() ? 1.0 / static_cast<double>(n[k]) : extent[k] / static_cast<double>(n[k]);
    }

    // Counting sort by grid cell keeps the atoms of each cell in increasing order.
    std::vector<std::size_t> bins(positions.size());
    std::vector<Eigen::Vector3d> grid(positions.size());
    list.cell_start.assign(list.cell_count() + 1, 0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        grid[i] = list.grid_coordinates(positions[i]);
        bins[i] = list.bin_of_grid(grid[i]);
        ++list.cell_start[bins[i] + 1];
    }
    for (std::size_t g = 0; g < list.cell_count(); ++g) list.cell_start[g + 1] += list.cell_start[g];
    list.cell_atoms.resize(positions.size());
    list.slot_x.resize(positions.size());
    list.slot_y.resize(positions.size());
    list.slot_z.resize(positions.size());
    std::vector<std::size_t> fill(list.cell_start.begin(), list.cell_start.end() - 1);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::size_t slot = fill[bins[i]]++;
        list.cell_atoms[slot] = i;
        const Eigen::Vector3d p = cell.periodic() ? Eigen::Vector3d(cell.matrix * grid[i]) : positions[i];
        list.slot_x[slot] = p.x();
        list.slot_y[slot] = p.y();
        list.slot_z[slot] = p.z();
    }
    return list;
}

std::size_t CellList::max_occupancy() const {
    std::size_t most = 0;
    for (std::size_t g = 0; g < cell_count(); ++g) most = std::max(most, cell_start[g + 1] - cell_start[g]);
    return most;
}

CellList::Box CellList::box_of(std::size_t grid_cell) const {
    const Eigen::Vector3d index(static_cast<double>(grid_cell / (ny * nz)), static_cast<double>(grid_cell / nz % ny),
                                static_cast<double>(grid_cell % nz));
    return {origin + index.cwiseProduct(cell_size), origin + (index + Eigen::Vector3d::Ones()).cwiseProduct(cell_size)};
}

Eigen::Vector3d CellList::grid_coordinates(const Eigen::Vector3d& position) const {
    return cell.periodic() ? cell.wrapped_fractional(position) : Eigen::Vector3d(position - origin);
}

std::size_t CellList::bin_of_grid(const Eigen::Vector3d& g) const {
    const std::size_t ix = capped_index(g.x() / cell_size.x(), nx);
    const std::size_t iy = capped_index(g.y() / cell_size.y(), ny);
    const std::size_t iz = capped_index(g.z() / cell_size.z(), nz);
    return (ix * ny + iy) * nz + iz;
}

// Calls visit(cell, wrap) for the distinct cells at offsets -1, 0, +1 around `home` (x outermost).
// With wrap_edges each index is wrapped once on the grid's bounds (wrap[k] = -1 when n was added,
// +1 when subtracted); offsets still outside the grid are skipped. forward_only keeps the offsets
// after (0, 0, 0).
template <typename Visit>
void CellList::visit_around(const std::int64_t home[3], bool forward_only, bool wrap_edges, Visit&& visit) const {
    const std::size_t counts[3] = {nx, ny, nz};
    std::size_t index[3][3];
    int wrap[3][3];
    bool valid[3][3];
    for (int k = 0; k < 3; ++k) {
        const auto n = static_cast<std::int64_t>(counts[k]);
        for (int d = -1; d <= 1; ++d) {
            std::int64_t j = home[k] + d;
            int w = 0;
            if (wrap_edges && j < 0) j += n, w = -1;
            else if (wrap_edges && j >= n) j -= n, w = 1;
            valid[k][d + 1] = j >= 0 && j < n;
            index[k][d + 1] = valid[k][d + 1] ? static_cast<std::size_t>(j) : 0;
            wrap[k][d + 1] = w;
        }
    }
    std::size_t seen[27];
    std::size_t n_seen = 0;
    for (int a = 0; a < 3; ++a) {
        if (!valid[0][a]) continue;
        for (int b = 0; b < 3; ++b) {
            if (!valid[1][b]) continue;
            for (int c = 0; c < 3; ++c) {
                if (!valid[2][c] || (forward_only && a * 9 + b * 3 + c <= 13)) continue;
                const std::size_t g = (index[0][a] * ny + index[1][b]) * nz + index[2][c];
                if (std::find(seen, seen + n_seen, g) != seen + n_seen) continue;
                seen[n_seen++] = g;
                const int w[3] = {wrap[0][a], wrap[1][b], wrap[2][c]};
                visit(g, w);
            }
        }
    }
}

void CellList::neighbor_cells(const Eigen::Vector3d& position, std::vector<std::size_t>& out) const {
    out.clear();
    std::int64_t home[3];
    if (cell.periodic()) {
        // The cell the position is binned into.
        const Eigen::Vector3d s = cell.wrapped_fractional(position);
        const std::size_t counts[3] = {nx, ny, nz};
        for (int k = 0; k < 3; ++k) home[k] = static_cast<std::int64_t>(capped_index(s[k] / cell_size[k], counts[k]));
    } else {
        for (int k = 0; k < 3; ++k) home[k] = saturating_trunc((position[k] - origin[k]) / cell_size[k]);
    }
    visit_around(home, false, true, [&](std::size_t g, const int*) { out.push_back(g); });
}

void CellList::neighbors_of_cell(std::size_t home_cell, bool forward_only, std::vector<Neighbor>& out) const {
    out.clear();
    const std::int64_t home[3] = {static_cast<std::int64_t>(home_cell / (ny * nz)),
                                  static_cast<std::int64_t>(home_cell / nz % ny),
                                  static_cast<std::int64_t>(home_cell % nz)};
    // Open space has no images: cells past an edge of the grid hold nothing within the cutoff.
    visit_around(home, forward_only, cell.periodic(), [&](std::size_t g, const int* w) {
        const Eigen::Vector3d shift = cell.periodic() ? Eigen::Vector3d(cell.matrix * Eigen::Vector3d(w[0], w[1], w[2]))
                                                      : Eigen::Vector3d::Zero();
        out.push_back({g, shift});
    });
}

}  // namespace zolt::forcefield
