#include "zolt/construct/vsepr_pair_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolt::construct {
namespace {

// Cube coordinate along one axis. Beyond ~1e15 cubes the last cube is shared, which only adds
// candidates that the distance test rejects.
std::int64_t cube_coordinate(double value, double lower) {
    const double c = std::floor((value - lower) / kCloseCutoff);
    return c < 1e15 ? static_cast<std::int64_t>(c) : static_cast<std::int64_t>(1e15);
}

bool finite(const Eigen::Vector3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

}  // namespace

const std::vector<AtomPair>& ClosePairFinder::find(const Positions& positions, PairSearch search) {
    pairs_.clear();
    const bool grid = search == PairSearch::Grid ||
                      (search == PairSearch::Automatic && positions.size() >= kGridMinAtoms);
    if (grid) find_with_grid(positions);
    else find_all_pairs(positions);
    return pairs_;
}

void ClosePairFinder::test_pair(const Positions& positions, std::uint64_t a, std::uint64_t b) {
    const double d2 = (positions[a] - positions[b]).squaredNorm();
    if (d2 > kCloseMinSquared && d2 < kCloseCutoff * kCloseCutoff) pairs_.push_back({a, b});
}

void ClosePairFinder::find_all_pairs(const Positions& positions) {
    for (std::uint64_t a = 0; a < positions.size(); ++a) {
        for (std::uint64_t b = a + 1; b < positions.size(); ++b) test_pair(positions, a, b);
    }
}

std::size_t ClosePairFinder::neighbour_cubes(std::size_t cube, std::array<std::size_t, 27>& out) const {
    std::size_t count = 0;
    if (dense_) {
        const auto c = static_cast<std::int64_t>(cube);
        const std::int64_t ny = extent_[1], nz = extent_[2];
        const std::int64_t ix = c / (ny * nz), iy = (c / nz) % ny, iz = c % nz;
        for (std::int64_t x = std::max<std::int64_t>(ix - 1, 0); x <= std::min(ix + 1, extent_[0] - 1); ++x) {
            for (std::int64_t y = std::max<std::int64_t>(iy - 1, 0); y <= std::min(iy + 1, ny - 1); ++y) {
                for (std::int64_t z = std::max<std::int64_t>(iz - 1, 0); z <= std::min(iz + 1, nz - 1); ++z) {
                    out[count++] = static_cast<std::size_t>((x * ny + y) * nz + z);
                }
            }
        }
        return count;
    }
    const CubeTable::Key key = table_.key(cube);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const std::int64_t other = table_.find({key[0] + dx, key[1] + dy, key[2] + dz});
                if (other >= 0) out[count++] = static_cast<std::size_t>(other);
            }
        }
    }
    return count;
}

void ClosePairFinder::find_with_grid(const Positions& positions) {
    const std::size_t n = positions.size();
    Eigen::Vector3d lower = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d upper = -lower;
    for (const auto& p : positions) {
        if (!finite(p)) continue;
        lower = lower.cwiseMin(p);
        upper = upper.cwiseMax(p);
    }
    if (!(lower.x() <= upper.x())) return;  // no finite position at all

    // Cubes per axis: ceil(extent / 1.2) + 1. The dense numbering (ix * ny + iy) * nz + iz serves
    // while the box holds a bounded number of cubes per atom.
    double total = 1.0;
    for (int axis = 0; axis < 3; ++axis) total *= std::ceil((upper[axis] - lower[axis]) / kCloseCutoff) + 1.0;
    dense_ = total <= static_cast<double>(kDenseCubesPerAtom * n);
    std::size_t n_cubes = 0;
    atom_cube_.assign(n, -1);
    if (dense_) {
        for (int axis = 0; axis < 3; ++axis) {
            extent_[axis] = static_cast<std::int64_t>(std::ceil((upper[axis] - lower[axis]) / kCloseCutoff)) + 1;
        }
        n_cubes = static_cast<std::size_t>(extent_[0] * extent_[1] * extent_[2]);
        for (std::size_t k = 0; k < n; ++k) {
            const auto& p = positions[k];
            if (!finite(p)) continue;
            std::int64_t idx[3];
            for (int axis = 0; axis < 3; ++axis) {
                idx[axis] = std::min(cube_coordinate(p[axis], lower[axis]), extent_[axis] - 1);
            }
            atom_cube_[k] = (idx[0] * extent_[1] + idx[1]) * extent_[2] + idx[2];
        }
    } else {
        table_.reset(n);
        for (std::size_t k = 0; k < n; ++k) {
            const auto& p = positions[k];
            if (!finite(p)) continue;
            atom_cube_[k] = static_cast<std::int64_t>(table_.insert(
                {cube_coordinate(p.x(), lower.x()), cube_coordinate(p.y(), lower.y()), cube_coordinate(p.z(), lower.z())}));
        }
        n_cubes = table_.size();
    }

    // Counting sort of the atoms by cube; each cube lists its atoms in ascending order.
    cube_start_.assign(n_cubes + 1, 0);
    occupied_.clear();
    for (std::int64_t c : atom_cube_) {
        if (c < 0) continue;
        if (cube_start_[static_cast<std::size_t>(c) + 1]++ == 0) occupied_.push_back(static_cast<std::size_t>(c));
    }
    for (std::size_t c = 0; c < n_cubes; ++c) cube_start_[c + 1] += cube_start_[c];
    members_.resize(cube_start_.back());
    fill_.assign(cube_start_.begin(), cube_start_.end() - 1);
    for (std::size_t k = 0; k < n; ++k) {
        if (atom_cube_[k] >= 0) members_[fill_[static_cast<std::size_t>(atom_cube_[k])]++] = k;
    }

    std::array<std::size_t, 27> around{};
    for (std::size_t c : occupied_) {
        const std::size_t count = neighbour_cubes(c, around);
        for (std::size_t ia = cube_start_[c]; ia < cube_start_[c + 1]; ++ia) {
            const std::uint64_t a = members_[ia];
            for (std::size_t m = 0; m < count; ++m) {
                const std::size_t o = around[m];
                for (std::size_t ib = cube_start_[o]; ib < cube_start_[o + 1]; ++ib) {
                    const std::uint64_t b = members_[ib];
                    if (a < b) test_pair(positions, a, b);
                }
            }
        }
    }
}

}  // namespace zolt::construct
