#include "zolt/assembly/cell_occupancy.hpp"

#include <Eigen/LU>

namespace zolt::assembly {
namespace {

constexpr int kEmptyBinDraws = 24;

}  // namespace

CellOccupancy::CellOccupancy(const Eigen::Matrix3d& cell)
    : cell_(cell), inverse_(cell.inverse()), grid_(cell, kHeavyHeavy.comfort) {}

std::size_t CellOccupancy::add(const Eigen::Vector3d& position, const Owner& owner) {
    owners_.push_back(owner);
    return grid_.insert(position);
}

Eigen::Vector3d CellOccupancy::random_point(const Region& within) const {
    Eigen::Vector3d point;
    for (int k = 0; k < kEmptyBinDraws; ++k) {
        point = random_point_in(within, cell_);
        if (grid_.bin_empty(point)) break;
    }
    return point;
}

}  // namespace zolt::assembly
