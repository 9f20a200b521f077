#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/grid_shape.hpp"

namespace zolt {

// Points of a periodic cell on the shared grid (GridShape), filled one point at a time, so
// that every search around a probe visits only the bins next to it. Bins are at least `reach`
// wide across each pair of cell faces (at most 128 per axis, so the table stays bounded however
// large the cell is), which makes the 27 bins around a probe hold every stored point within
// `reach` of it. Separations are minimum images: the fractional difference minus its value
// rounded half away from zero. PointGrid is the form built in one pass for many queries.
//
// Points leave in the reverse order of their arrival (`truncate`), or one by one (`erase`),
// which is what a growth that backs off needs.
class SpatialGrid {
public:
    // `cell` holds the lattice vectors as columns.
    SpatialGrid(const Eigen::Matrix3d& cell, double reach);

    // Stores a point and returns its slot (slots count arrivals from 0).
    std::size_t insert(const Eigen::Vector3d& position);
    // Keeps the first `count` points and drops the later ones.
    void truncate(std::size_t count);
    // Removes one point from every later search; its slot is not reused.
    void erase(std::size_t slot);

    std::size_t size() const { return positions_.size(); }
    double reach() const { return reach_; }
    const Eigen::Vector3d& position(std::size_t slot) const { return positions_[slot]; }
    const std::array<std::int64_t, 3>& bins() const { return shape_.bins; }
    // Whether the bin that holds `position` is empty.
    bool bin_empty(const Eigen::Vector3d& position) const;

    // The minimum image of a difference vector.
    Eigen::Vector3d minimum_image(const Eigen::Vector3d& d) const { return shape_.cell.distance_vector(d, Eigen::Vector3d::Zero()); }

    // Calls fn(slot, separation, squared distance) for every stored point whose minimum-image
    // separation from `probe` (stored minus probe) is shorter than `radius` (at most the reach).
    template <typename Fn>
    void for_each_near(const Eigen::Vector3d& probe, double radius, Fn&& fn) const {
        visit_near(probe, radius, [&](std::size_t slot, const Eigen::Vector3d& d, double d2) {
            fn(slot, d, d2);
            return false;
        });
    }

    // Whether some stored point within `radius` of `probe` satisfies accept(slot, separation,
    // squared distance); the search stops at the first one.
    template <typename Accept>
    bool any_near(const Eigen::Vector3d& probe, double radius, Accept&& accept) const {
        return visit_near(probe, radius, accept);
    }

private:
    // Visits the points within `radius` until visit(slot, separation, squared distance) is true.
    template <typename Visit>
    bool visit_near(const Eigen::Vector3d& probe, double radius, Visit&& visit) const {
        const double radius_sq = radius * radius;
        const auto home = shape_.coordinates(probe);
        std::array<std::array<std::int64_t, 5>, 3> axis{};
        std::array<int, 3> count{};
        for (int k = 0; k < 3; ++k) count[k] = shape_.axis_neighbours(k, home[static_cast<std::size_t>(k)], axis[static_cast<std::size_t>(k)]);
        for (int i = 0; i < count[0]; ++i) {
            for (int j = 0; j < count[1]; ++j) {
                for (int l = 0; l < count[2]; ++l) {
                    const std::size_t bin = shape_.flat(axis[0][static_cast<std::size_t>(i)], axis[1][static_cast<std::size_t>(j)], axis[2][static_cast<std::size_t>(l)]);
                    for (std::int64_t s = head_[bin]; s >= 0; s = next_[static_cast<std::size_t>(s)]) {
                        const auto slot = static_cast<std::size_t>(s);
                        const Eigen::Vector3d d = minimum_image(positions_[slot] - probe);
                        const double d2 = d.squaredNorm();
                        if (d2 < radius_sq && visit(slot, d, d2)) return true;
                    }
                }
            }
        }
        return false;
    }

    GridShape shape_;
    double reach_;
    std::vector<std::int64_t> head_;  // newest point of each bin, -1 when empty
    std::vector<std::int64_t> next_;  // the point that arrived before it in the same bin
    std::vector<std::size_t> bin_;    // bin of each point
    std::vector<Eigen::Vector3d> positions_;
};

}  // namespace zolt
