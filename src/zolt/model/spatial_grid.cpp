/*
 * Keeps the points of each bin in a linked list threaded through arrays indexed by slot: head_
 * gives a bin's newest slot and next_ the one linked before it. insert is reserve followed by
 * place, and truncate erases slots from the highest down. reserve and truncate resize the shared
 * arrays, so neither may overlap other calls on the same grid.
 */
#include "zolt/model/spatial_grid.hpp"

#include <algorithm>
#include <limits>

namespace zolt {
namespace {

constexpr std::size_t kNoBin = std::numeric_limits<std::size_t>::max();  // an empty slot

}  // namespace

SpatialGrid::SpatialGrid(const Eigen::Matrix3d& cell, double reach)
    : shape_(GridShape::periodic(UnitCell::new_triclinic(cell), GridSizing{.reach = reach, .max_bins_per_axis = 128})),
      reach_(reach),
      spacing_(plane_spacings(cell)),
      wraps_(shape_.periodic() && cell_fault(cell).empty()) {
    head_.assign(shape_.bin_count(), -1);
    narrowest_bin_ = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < 3; ++k) {
        // Spacings 30, 20, 20 with 10, 4, 5 bins give widths 3, 5, 4, so 3 is kept.
        narrowest_bin_ = std::min(narrowest_bin_, spacing_[static_cast<Eigen::Index>(k)] / static_cast<double>(shape_.bins[k]));
    }
}

std::size_t SpatialGrid::insert(const Eigen::Vector3d& position) {
    const std::size_t slot = reserve(1);
    place(slot, position);
    return slot;
}

std::size_t SpatialGrid::reserve(std::size_t count) {
    const std::size_t first = positions_.size();
    next_.resize(first + count, -1);
    bin_.resize(first + count, kNoBin);
    positions_.resize(first + count, Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN()));
    return first;
}

void SpatialGrid::place(std::size_t slot, const Eigen::Vector3d& position) {
    const Eigen::Vector3d stored = wraps_ ? Eigen::Vector3d(shape_.cell.matrix * shape_.cell.wrapped_fractional(position)) : position;
    const std::size_t bin = shape_.bin_of(stored);
    // The old head must be saved before it is overwritten. Placing a slot that is still linked
    // would corrupt its list.
    next_[slot] = head_[bin];
    head_[bin] = static_cast<std::int64_t>(slot);
    bin_[slot] = bin;
    positions_[slot] = stored;
}
void SpatialGrid::truncate(std::size_t count) {
    while (positions_.size() > count) {
        const std::size_t slot = positions_.size() - 1;
        // Unlinking comes before the pops, or a list would still lead to the removed slot.
        erase(slot);
        next_.pop_back();
        bin_.pop_back();
        positions_.pop_back();
    }
}

void SpatialGrid::erase(std::size_t slot) {
    // Unlinks the point from its bin's list (bins hold a handful of points).
    if (bin_[slot] == kNoBin) return;
    const auto target = static_cast<std::int64_t>(slot);
    std::int64_t* link = &head_[bin_[slot]];
    while (*link >= 0 && *link != target) link = &next_[static_cast<std::size_t>(*link)];
    // link is either the head entry or a predecessor's next_, so one assignment serves both:
    // erasing 4 from 7, 4, 2 sets next_[7] to 2.
    if (*link == target) *link = next_[slot];
    bin_[slot] = kNoBin;
    positions_[slot] = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
}

bool SpatialGrid::bin_empty(const Eigen::Vector3d& position) const { return head_[shape_.bin_of(position)] < 0; }

}  // namespace zolt
