#include "zolt/model/spatial_grid.hpp"

#include <limits>

namespace zolt {

SpatialGrid::SpatialGrid(const Eigen::Matrix3d& cell, double reach)
    : shape_(GridShape::periodic(UnitCell::new_triclinic(cell), GridSizing{.reach = reach, .max_bins_per_axis = 128})),
      reach_(reach) {
    head_.assign(shape_.bin_count(), -1);
}

std::size_t SpatialGrid::insert(const Eigen::Vector3d& position) {
    const std::size_t bin = shape_.bin_of(position);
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

bool SpatialGrid::bin_empty(const Eigen::Vector3d& position) const { return head_[shape_.bin_of(position)] < 0; }

}  // namespace zolt
