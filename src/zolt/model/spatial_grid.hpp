#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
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
// which is what a growth that backs off needs. Slots can also be set aside (`reserve`) and
// filled later (`place`): changes to points whose bins lie apart never touch the same memory,
// so threads may make them at once. Points are stored wrapped into the cell.
class SpatialGrid {
public:
    // `cell` holds the lattice vectors as columns.
    SpatialGrid(const Eigen::Matrix3d& cell, double reach);

    // Stores a point and returns its slot (slots count arrivals from 0).
    std::size_t insert(const Eigen::Vector3d& position);
    // Keeps the first `count` points and drops the later ones.
    void truncate(std::size_t count);
    // Removes one point from every later search; its slot stays empty until `place` fills it.
    void erase(std::size_t slot);
    // Adds `count` empty slots and returns the first of them.
    std::size_t reserve(std::size_t count);
    // Stores a point in an empty slot (reserved or erased).
    void place(std::size_t slot, const Eigen::Vector3d& position);

    std::size_t size() const { return positions_.size(); }
    double reach() const { return reach_; }
    // The point in `slot`, wrapped into the cell.
    const Eigen::Vector3d& position(std::size_t slot) const { return positions_[slot]; }
    const std::array<std::int64_t, 3>& bins() const { return shape_.bins; }
    // Bin coordinates of a point, and the narrowest bin across a pair of cell faces, Å.
    std::array<std::int64_t, 3> bin_coordinates(const Eigen::Vector3d& position) const { return shape_.coordinates(position); }
    double narrowest_bin() const { return narrowest_bin_; }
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

    // Calls fn(slot, separation) for every image of every stored point whose separation from
    // `centre` (image minus centre) is shorter than `radius`, which may exceed the reach: a point
    // comes once for each of its images that near (once in all for a radius under half the
    // narrowest face spacing). Bins are visited by their unwrapped coordinates, each image
    // shifted by whole cell vectors, so no separation needs a minimum-image reduction.
    template <typename Fn>
    void for_each_image_within(const Eigen::Vector3d& centre, double radius, Fn&& fn) const {
        const double radius_sq = radius * radius;
        const Eigen::Vector3d f = shape_.cell.inverse * centre;
        std::array<std::int64_t, 3> low{}, high{};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto e = static_cast<Eigen::Index>(k);
            const double n = static_cast<double>(shape_.bins[k]);
            const double half = radius / spacing_[e] * (1.0 + 1e-12) + 1e-12;  // fractions, widened for rounding
            low[k] = static_cast<std::int64_t>(std::floor((f[e] - half) * n));
            high[k] = static_cast<std::int64_t>(std::floor((f[e] + half) * n));
        }
        for (std::int64_t i = low[0]; i <= high[0]; ++i) {
            const auto [bi, wi] = wrap_bin(i, 0);
            for (std::int64_t j = low[1]; j <= high[1]; ++j) {
                const auto [bj, wj] = wrap_bin(j, 1);
                for (std::int64_t l = low[2]; l <= high[2]; ++l) {
                    const auto [bl, wl] = wrap_bin(l, 2);
                    // Image point minus centre = stored point + offset.
                    const Eigen::Vector3d offset =
                        shape_.cell.matrix * Eigen::Vector3d(static_cast<double>(wi), static_cast<double>(wj), static_cast<double>(wl)) - centre;
                    for (std::int64_t s = head_[shape_.flat(bi, bj, bl)]; s >= 0; s = next_[static_cast<std::size_t>(s)]) {
                        const auto slot = static_cast<std::size_t>(s);
                        const Eigen::Vector3d d = positions_[slot] + offset;
                        if (d.squaredNorm() < radius_sq) fn(slot, d);
                    }
                }
            }
        }
    }

private:
    // The bin along `axis` of unwrapped bin coordinate c, and the cell image it lies in.
    std::pair<std::int64_t, std::int64_t> wrap_bin(std::int64_t c, std::size_t axis) const {
        const std::int64_t n = shape_.bins[axis];
        const std::int64_t image = c >= 0 ? c / n : -((-c + n - 1) / n);
        return {c - image * n, image};
    }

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
    Eigen::Vector3d spacing_;  // between opposite cell faces, Å
    double narrowest_bin_;     // Å
    bool wraps_;               // whether points are stored wrapped (a usable periodic cell)
    std::vector<std::int64_t> head_;  // newest point of each bin, -1 when empty
    std::vector<std::int64_t> next_;  // the point that arrived before it in the same bin
    std::vector<std::size_t> bin_;    // bin of each point
    std::vector<Eigen::Vector3d> positions_;
};

}  // namespace zolt
