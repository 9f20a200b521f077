/*
 * Pairs each atom's owner with its grid position under one slot number, and draws random points
 * that favour empty bins.
 */
#include "zolt/assembly/cell_occupancy.hpp"

#include <Eigen/LU>

namespace zolt::assembly {
namespace {

constexpr int kEmptyBinDraws = 24;

}  // namespace

// The grid is built for the same distance that score() searches.
CellOccupancy::CellOccupancy(const Eigen::Matrix3d& cell)
    : cell_(cell), inverse_(cell.inverse()), grid_(cell, kWidestComfort) {}

std::size_t CellOccupancy::add(const Eigen::Vector3d& position, const Owner& owner) {
    const std::size_t slot = reserve(1);
    place(slot, position, owner);
    return slot;
}

std::size_t CellOccupancy::reserve(std::size_t count) {
    owners_.resize(owners_.size() + count);
    return grid_.reserve(count);
}

void CellOccupancy::place(std::size_t slot, const Eigen::Vector3d& position, const Owner& owner) {
    owners_[slot] = owner;
    grid_.place(slot, position);
}

Eigen::Vector3d CellOccupancy::random_point(const Region& within, std::mt19937_64& rng) const {
    Eigen::Vector3d point;
    for (int k = 0; k < kEmptyBinDraws; ++k) {
        point = random_point_in(within, cell_, rng);
        if (grid_.bin_empty(point)) break;
    }
    // When all 24 draws hit occupied bins, the last one is returned anyway, so callers must still
    // score the point.
    return point;
}

}  // namespace zolt::assembly
