#include "zolt/model/spatial_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Geometry>

#include "zolt/model/minimum_image.hpp"
#include "zolt/model/system.hpp"

namespace zolt {
namespace {

constexpr long kMaxBinsPerAxis = 128;

}  // namespace

SpatialGrid::SpatialGrid(const Eigen::Matrix3d& cell, double reach)
    : cell_(cell), inv_cell_(invert_cell(cell)), reach_(reach) {
    // A pair closer than `reach` differs along each axis by at most reach / (plane spacing) in
    // fractional units, so bins at least that wide need only their neighbours searched.
    const double volume = std::abs(cell.determinant());
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d u = cell.col((k + 1) % 3), v = cell.col((k + 2) % 3);
        const double spacing = volume / u.cross(v).norm();
        const double n = std::isfinite(spacing) && reach > 0.0 ? std::floor(spacing / reach) : 1.0;
        bins_[static_cast<std::size_t>(k)] = static_cast<long>(std::clamp(n, 1.0, static_cast<double>(kMaxBinsPerAxis)));
    }
    head_.assign(static_cast<std::size_t>(bins_[0] * bins_[1] * bins_[2]), -1);
}

std::size_t SpatialGrid::bin_of(const Eigen::Vector3d& position, std::array<long, 3>& coords) const {
    const Eigen::Vector3d f = inv_cell_ * position;
    for (std::size_t k = 0; k < 3; ++k) {
        double w = f[static_cast<Eigen::Index>(k)] - std::floor(f[static_cast<Eigen::Index>(k)]);
        if (!std::isfinite(w)) w = 0.0;
        coords[k] = std::clamp(static_cast<long>(w * static_cast<double>(bins_[k])), 0L, bins_[k] - 1);
    }
    return static_cast<std::size_t>((coords[0] * bins_[1] + coords[1]) * bins_[2] + coords[2]);
}

Eigen::Vector3d SpatialGrid::minimum_image(const Eigen::Vector3d& d) const {
    Eigen::Vector3d f = inv_cell_ * d;
    for (Eigen::Index k = 0; k < 3; ++k) f[k] -= round_half_away(f[k]);
    return cell_ * f;
}

std::size_t SpatialGrid::insert(const Eigen::Vector3d& position) {
    std::array<long, 3> c{};
    const std::size_t bin = bin_of(position, c);
    const std::size_t slot = positions_.size();
    next_.push_back(head_[bin]);
    head_[bin] = static_cast<std::int64_t>(slot);
    bin_.push_back(bin);
    positions_.push_back(position);
    return slot;
}

void SpatialGrid::truncate(std::size_t count) {
    while (positions_.size() > count) {
        const std::size_t slot = positions_.size() - 1;
        erase(slot);  // the newest live point heads its bin, so this unlinks at once
        next_.pop_back();
        bin_.pop_back();
        positions_.pop_back();
    }
}

void SpatialGrid::erase(std::size_t slot) {
    // Unlinks the point from its bin's list (bins hold a handful of points).
    const auto target = static_cast<std::int64_t>(slot);
    std::int64_t* link = &head_[bin_[slot]];
    while (*link >= 0 && *link != target) link = &next_[static_cast<std::size_t>(*link)];
    if (*link == target) *link = next_[slot];
    positions_[slot] = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
}

bool SpatialGrid::bin_empty(const Eigen::Vector3d& position) const {
    std::array<long, 3> c{};
    return head_[bin_of(position, c)] < 0;
}

void SpatialGrid::neighbour_bins(const Eigen::Vector3d& probe, std::array<std::array<long, 3>, 3>& axis,
                                 std::array<int, 3>& count) const {
    std::array<long, 3> c{};
    bin_of(probe, c);
    for (std::size_t k = 0; k < 3; ++k) {
        const long n = bins_[k];
        int m = 0;
        for (long d = -1; d <= 1; ++d) {
            const long b = ((c[k] + d) % n + n) % n;
            if (std::find(axis[k].begin(), axis[k].begin() + m, b) == axis[k].begin() + m) {
                axis[k][static_cast<std::size_t>(m++)] = b;
            }
        }
        count[k] = m;
    }
}

}  // namespace zolt
