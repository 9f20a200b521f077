#include "zolt/assembly/heavy_atom_grid.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace zolt::assembly {
namespace {

constexpr long kMaxBinsPerAxis = 128;

}  // namespace

HeavyAtomGrid::HeavyAtomGrid(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& inv_cell, double clash_distance)
    : cell_(cell), inv_cell_(inv_cell), clash_sq_(clash_distance * clash_distance) {
    // A pair closer than the clash distance differs along each cell axis by at most
    // distance / (plane spacing) in fractional units, so bins at least that wide need only
    // their neighbours searched. Wider bins stay correct; the cap keeps the bin table at most
    // 128^3 entries (16 MB) however large the cell is.
    const double volume = std::abs(cell.determinant());
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d u = cell.col((k + 1) % 3), v = cell.col((k + 2) % 3);
        const double spacing = volume / u.cross(v).norm();
        const double n = std::isfinite(spacing) ? std::floor(spacing / clash_distance) : 1.0;
        bins_[static_cast<std::size_t>(k)] = static_cast<long>(std::clamp(n, 1.0, static_cast<double>(kMaxBinsPerAxis)));
    }
    head_.assign(static_cast<std::size_t>(bins_[0] * bins_[1] * bins_[2]), -1);
}

std::size_t HeavyAtomGrid::bin_of(const Eigen::Vector3d& position, std::array<long, 3>& coords) const {
    const Eigen::Vector3d f = inv_cell_ * position;
    for (std::size_t k = 0; k < 3; ++k) {
        double w = f[static_cast<Eigen::Index>(k)] - std::floor(f[static_cast<Eigen::Index>(k)]);
        if (!std::isfinite(w)) w = 0.0;
        coords[k] = std::clamp(static_cast<long>(w * static_cast<double>(bins_[k])), 0L, bins_[k] - 1);
    }
    return static_cast<std::size_t>((coords[0] * bins_[1] + coords[1]) * bins_[2] + coords[2]);
}

bool HeavyAtomGrid::clashes_with(const Eigen::Vector3d& probe, const Eigen::Vector3d& stored) const {
    Eigen::Vector3d f = inv_cell_ * (probe - stored);
    for (Eigen::Index k = 0; k < 3; ++k) f[k] -= std::round(f[k]);
    return (cell_ * f).squaredNorm() < clash_sq_;
}

void HeavyAtomGrid::insert(const Eigen::Vector3d& position) {
    std::array<long, 3> c{};
    const std::size_t bin = bin_of(position, c);
    next_.push_back(head_[bin]);
    head_[bin] = static_cast<std::int64_t>(positions_.size());
    positions_.push_back(position);
}

bool HeavyAtomGrid::clashes(const Eigen::Vector3d& probe) const {
    std::array<long, 3> c{};
    bin_of(probe, c);
    // Offsets -1, 0, +1 along each axis, each neighbour bin visited once even when an axis has
    // fewer than three bins.
    std::array<std::array<long, 3>, 3> axis{};
    std::array<int, 3> count{};
    for (std::size_t k = 0; k < 3; ++k) {
        const long n = bins_[k];
        int m = 0;
        for (long d = -1; d <= 1; ++d) {
            const long b = ((c[k] + d) % n + n) % n;
            if (std::find(axis[k].begin(), axis[k].begin() + m, b) == axis[k].begin() + m) axis[k][static_cast<std::size_t>(m++)] = b;
        }
        count[k] = m;
    }
    for (int i = 0; i < count[0]; ++i) {
        for (int j = 0; j < count[1]; ++j) {
            for (int l = 0; l < count[2]; ++l) {
                const auto bin = static_cast<std::size_t>((axis[0][static_cast<std::size_t>(i)] * bins_[1] +
                                                           axis[1][static_cast<std::size_t>(j)]) * bins_[2] +
                                                          axis[2][static_cast<std::size_t>(l)]);
                for (std::int64_t a = head_[bin]; a >= 0; a = next_[static_cast<std::size_t>(a)]) {
                    if (clashes_with(probe, positions_[static_cast<std::size_t>(a)])) return true;
                }
            }
        }
    }
    return false;
}

bool HeavyAtomGrid::clashes_all_pairs(const Eigen::Vector3d& probe) const {
    return std::any_of(positions_.begin(), positions_.end(),
                       [&](const Eigen::Vector3d& stored) { return clashes_with(probe, stored); });
}

}  // namespace zolt::assembly
