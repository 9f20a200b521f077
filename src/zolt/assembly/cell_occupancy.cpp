#include "zolt/assembly/cell_occupancy.hpp"

#include "zolt/util/random.hpp"

namespace zolt::assembly {
namespace {

constexpr int kEmptyBinDraws = 24;

}  // namespace

CellOccupancy::CellOccupancy(const Eigen::Matrix3d& cell) : cell_(cell), grid_(cell, kHeavyHeavy.comfort) {}

std::size_t CellOccupancy::add(const Eigen::Vector3d& position, const Owner& owner) {
    owners_.push_back(owner);
    return grid_.insert(position);
}

Eigen::Vector3d CellOccupancy::random_point(const FractionalBox& within) const {
    Eigen::Vector3d point;
    const Eigen::Vector3d span = within.high - within.low;
    for (int k = 0; k < kEmptyBinDraws; ++k) {
        const double x = util::uniform01(), y = util::uniform01(), z = util::uniform01();
        point = cell_ * (within.low + span.cwiseProduct(Eigen::Vector3d(x, y, z)));
        if (grid_.bin_empty(point)) break;
    }
    return point;
}

}  // namespace zolt::assembly
