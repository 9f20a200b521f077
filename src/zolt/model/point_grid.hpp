#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/grid_shape.hpp"

namespace zolt {

// Points binned once on the shared grid (GridShape) for many searches: a counting sort by bin,
// coordinates stored per axis (structure of arrays) in bin order. In a periodic cell a point is
// stored wrapped into the cell, p - matrix * floor(inverse * p); in open space as given. Points
// with a non-finite coordinate (or fractional coordinate) are near nothing and are left out.
//
// Searches take a radius of at most the reach the grid was sized for. Separations are minimum
// images by fractional rounding (half away from zero), the rule of UnitCell::distance_vector.
// When every axis of a periodic grid has 2 span + 1 bins or more, a bin reached across the cell
// boundary holds the images shifted by one lattice vector, and separations need no rounding:
// the lattice shift is added to the stored coordinates instead (`shifted_images()`).
class PointGrid {
public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    // Candidates tested per pass of a pair loop.
    static constexpr std::size_t kBatch = 64;
    using Batch = std::array<std::uint32_t, kBatch>;
    using BatchDistances = std::array<double, kBatch>;

    // A run of stored points [first, last) whose image next to the home bin is the stored
    // coordinate plus `shift` (zero in open space and when separations are rounded). `home` marks
    // the run that starts with the home bin itself.
    struct Run {
        std::size_t first, last;
        Eigen::Vector3d shift;
        bool home;
    };

    PointGrid() = default;
    // Bins `positions` for searches up to sizing.reach: periodic when `cell` is, else over the
    // bounding box of the finite points. sizing.coordinate_scale is filled in from the points.
    PointGrid(const UnitCell& cell, std::span<const Eigen::Vector3d> positions, GridSizing sizing);
    // The same on a given shape (two groups binned alike); storage is reused between calls.
    void assign(const GridShape& shape, std::span<const Eigen::Vector3d> positions);

    // The shape for `positions` that the constructor uses.
    static GridShape shape_for(const UnitCell& cell, std::span<const Eigen::Vector3d> positions, GridSizing sizing);

    const GridShape& shape() const { return shape_; }
    // Whether separations come from shifted images (no rounding): periodic, 2 span + 1 bins or
    // more on every axis.
    bool shifted_images() const { return shape_.periodic() && shape_.distinct_neighbours(); }

    std::size_t size() const { return index_.size(); }
    std::size_t bin_count() const { return start_.size() - 1; }
    std::size_t bin_begin(std::size_t bin) const { return start_[bin]; }
    std::size_t bin_end(std::size_t bin) const { return start_[bin + 1]; }
    // The bin holding stored slot `slot` (< size()).
    std::size_t bin_of_slot(std::size_t slot) const {
        return static_cast<std::size_t>(std::upper_bound(start_.begin(), start_.end(), slot) - start_.begin()) - 1;
    }
    // The bin of input point k, kNone when it was left out.
    std::size_t bin_of_point(std::size_t k) const { return bin_of_point_[k]; }
    // Per stored slot: the input index and the stored coordinates.
    std::size_t index(std::size_t slot) const { return index_[slot]; }
    const double* x() const { return x_.data(); }
    const double* y() const { return y_.data(); }
    const double* z() const { return z_.data(); }

    // The runs of stored points in the bins within `span` of bin `home` along every axis, each
    // bin once, x outermost, then y, then z; a bin's points are consecutive and so are those of
    // bins next to each other along z, which share a run. With `forward_only` just the bins
    // after `home` in that walk (and the home run, which starts at the home bin), so that each
    // unordered pair of bins is met once. Calls fn(const Run&) for every non-empty run.
    template <typename Fn>
    void for_each_run(std::size_t home, bool forward_only, Fn&& fn) const;

    // The stored slots [first, last) (at most kBatch) closer than sqrt(r2) to (px, py, pz),
    // tested without branching: their slots go to `near`, their squared distances to `near_d2`;
    // returns how many. Slots are 32-bit (a grid holds fewer than 2^32 points).
    std::uint32_t gather_within(double px, double py, double pz, std::size_t first, std::size_t last, double r2,
                                Batch& near, BatchDistances& near_d2) const {
        const double *xs = x_.data(), *ys = y_.data(), *zs = z_.data();
        std::uint32_t found = 0;
        for (std::size_t b = first; b < last; ++b) {
            const double dx = px - xs[b], dy = py - ys[b], dz = pz - zs[b];
            const double d2 = dx * dx + dy * dy + dz * dz;
            near_d2[found] = d2;
            near[found] = static_cast<std::uint32_t>(b);
            found += d2 < r2 ? 1u : 0u;
        }
        return found;
    }

    // Calls fn(index, separation, squared distance) for every stored point whose minimum-image
    // separation from `probe` (stored minus probe) is shorter than `radius` (at most the reach).
    template <typename Fn>
    void for_each_near(const Eigen::Vector3d& probe, double radius, Fn&& fn) const;

    // Pair iteration for parallel loops. Calls fn(i, j, separation, squared distance) for the
    // pairs met from the home bins [bin_begin, bin_end) of bin_count(); every pair is met from
    // exactly one home bin, so chunks that together cover [0, bin_count()) report each pair
    // once. A pair {i, j} of stored points (input indices, i != j, in no set order) is reported
    // when its minimum-image distance (fractional differences rounded half away from zero) is
    // below `radius` (at most the reach): once, at that image, also when the radius exceeds
    // half a cell; separation = position_i - position_j reduced to that image. With shifted
    // images the separation is computed from wrapped coordinates and may differ from the
    // rounded input difference in the last bits. Points at the same place pair at distance 0; a
    // point is never paired with its own image. Nothing is allocated; chunks may run on several
    // threads at once.
    template <typename Fn>
    void for_each_pair(std::size_t bin_begin, std::size_t bin_end, double radius, Fn&& fn) const;

private:
    void check_radius(double radius) const;
    // The minimum image of stored points a - b by rounding.
    Eigen::Vector3d rounded(const Eigen::Vector3d& d) const { return shape_.cell.distance_vector(d, Eigen::Vector3d::Zero()); }

    GridShape shape_;
    std::vector<std::size_t> start_{0};  // slots of bin b: [start_[b], start_[b + 1])
    std::vector<std::size_t> index_;
    std::vector<double> x_, y_, z_;
    std::vector<std::size_t> bin_of_point_;
    std::vector<std::size_t> fill_;
    // Lattice translations by image (ix, iy, iz) in {-1, 0, 1}^3, at (ix + 1) * 9 + (iy + 1) * 3 +
    // iz + 1; zero in open space.
    std::array<Eigen::Vector3d, 27> shifts_{};
};

template <typename Fn>
void PointGrid::for_each_run(std::size_t home, bool forward_only, Fn&& fn) const {
    const auto& n = shape_.bins;
    const std::int64_t cz = static_cast<std::int64_t>(home) % n[2];
    const std::int64_t cy = (static_cast<std::int64_t>(home) / n[2]) % n[1];
    const std::int64_t cx = static_cast<std::int64_t>(home) / (n[2] * n[1]);
    const std::int64_t span = shape_.span;
    if (shifted_images() || !shape_.periodic()) {
        // Offsets -span..span along each axis; rows (ox, oy) in order, each a run along z.
        const bool shifted = shifted_images();
        // Bin c of an axis of `bins`: wrapped into the cell with its image when periodic, false
        // when it lies beyond the edge in open space.
        const auto locate = [shifted](std::int64_t& c, std::int64_t bins, std::int64_t& image) {
            image = 0;
            if (!shifted) return c >= 0 && c < bins;
            image = c < 0 ? -1 : (c >= bins ? 1 : 0);
            c -= image * bins;
            return true;
        };
        for (std::int64_t ox = forward_only ? 0 : -span; ox <= span; ++ox) {
            std::int64_t x = cx + ox, ix = 0;
            if (!locate(x, n[0], ix)) continue;
            for (std::int64_t oy = forward_only && ox == 0 ? 0 : -span; oy <= span; ++oy) {
                std::int64_t y = cy + oy, iy = 0;
                if (!locate(y, n[1], iy)) continue;
                const bool home_row = ox == 0 && oy == 0;
                const std::int64_t z_lo = forward_only && home_row ? cz : cz - span, z_hi = cz + span;
                const auto emit = [&](std::int64_t z_first, std::int64_t z_last, std::int64_t iz) {
                    const std::size_t first = start_[shape_.flat(x, y, z_first)], last = start_[shape_.flat(x, y, z_last) + 1];
                    if (first == last) return;
                    fn(Run{first, last, shifts_[static_cast<std::size_t>((ix + 1) * 9 + (iy + 1) * 3 + iz + 1)], home_row && z_first == cz});
                };
                if (!shifted) {
                    emit(std::max<std::int64_t>(0, z_lo), std::min(n[2] - 1, z_hi), 0);
                } else if (z_lo < 0) {
                    emit(0, z_hi, 0);
                    emit(z_lo + n[2], n[2] - 1, -1);
                } else if (z_hi >= n[2]) {
                    emit(z_lo, n[2] - 1, 0);
                    emit(0, z_hi - n[2], 1);
                } else {
                    emit(z_lo, z_hi, 0);
                }
            }
        }
        return;
    }
    // Some axis is short: distinct bins along each axis, separations rounded. Bins are visited
    // in flat order along z, so forward runs are the flat numbers from `home` on.
    std::array<std::array<std::int64_t, 5>, 3> axis{};
    std::array<int, 3> count{};
    const std::array<std::int64_t, 3> c{cx, cy, cz};
    for (int k = 0; k < 3; ++k) count[k] = shape_.axis_neighbours(k, c[static_cast<std::size_t>(k)], axis[static_cast<std::size_t>(k)]);
    std::sort(axis[2].begin(), axis[2].begin() + count[2]);
    for (int i = 0; i < count[0]; ++i) {
        for (int j = 0; j < count[1]; ++j) {
            const std::int64_t x = axis[0][static_cast<std::size_t>(i)], y = axis[1][static_cast<std::size_t>(j)];
            // Consecutive z bins form one run.
            for (int l = 0; l < count[2];) {
                int e = l + 1;
                while (e < count[2] && axis[2][static_cast<std::size_t>(e)] == axis[2][static_cast<std::size_t>(e - 1)] + 1) ++e;
                std::size_t first_bin = shape_.flat(x, y, axis[2][static_cast<std::size_t>(l)]);
                const std::size_t last_bin = shape_.flat(x, y, axis[2][static_cast<std::size_t>(e - 1)]);
                l = e;
                if (forward_only) {
                    if (last_bin < home) continue;
                    first_bin = std::max(first_bin, home);
                }
                const std::size_t first = start_[first_bin], last = start_[last_bin + 1];
                if (first < last) fn(Run{first, last, Eigen::Vector3d::Zero(), first_bin == home});
            }
        }
    }
}

template <typename Fn>
void PointGrid::for_each_near(const Eigen::Vector3d& probe, double radius, Fn&& fn) const {
    check_radius(radius);
    if (!probe.allFinite() || size() == 0) return;
    const double r2 = radius * radius;
    Eigen::Vector3d p = probe;
    if (shifted_images()) {
        const Eigen::Vector3d f = shape_.cell.inverse * probe;
        p = probe - shape_.cell.matrix * Eigen::Vector3d(f.array().floor().matrix());
    }
    const bool round = shape_.periodic() && !shifted_images();
    for_each_run(shape_.bin_of(probe), false, [&](const Run& run) {
        for (std::size_t s = run.first; s < run.last; ++s) {
            Eigen::Vector3d d(x_[s] + run.shift.x() - p.x(), y_[s] + run.shift.y() - p.y(), z_[s] + run.shift.z() - p.z());
            if (round) d = rounded(d);
            const double d2 = d.squaredNorm();
            if (d2 < r2) fn(index_[s], d, d2);
        }
    });
}

template <typename Fn>
void PointGrid::for_each_pair(std::size_t bin_begin, std::size_t bin_end, double radius, Fn&& fn) const {
    check_radius(radius);
    const double r2 = radius * radius;
    const bool round = shape_.periodic() && !shifted_images();
    for (std::size_t home = bin_begin; home < bin_end; ++home) {
        const std::size_t home_first = start_[home], home_last = start_[home + 1];
        if (home_first == home_last) continue;
        for_each_run(home, true, [&](const Run& run) {
            for (std::size_t a = home_first; a < home_last; ++a) {
                // Within the home bin, each pair once: partners after `a`.
                const std::size_t first = run.home ? a + 1 : run.first;
                const double px = x_[a] - run.shift.x(), py = y_[a] - run.shift.y(), pz = z_[a] - run.shift.z();
                for (std::size_t j0 = first; j0 < run.last; j0 += kBatch) {
                    const std::size_t j1 = std::min(j0 + kBatch, run.last);
                    if (round) {
                        for (std::size_t b = j0; b < j1; ++b) {
                            const Eigen::Vector3d d = rounded(Eigen::Vector3d(px - x_[b], py - y_[b], pz - z_[b]));
                            const double d2 = d.squaredNorm();
                            if (d2 < r2) fn(index_[a], index_[b], d, d2);
                        }
                        continue;
                    }
                    Batch near;
                    BatchDistances near_d2;
                    const std::uint32_t found = gather_within(px, py, pz, j0, j1, r2, near, near_d2);
                    for (std::uint32_t k = 0; k < found; ++k) {
                        const std::size_t b = near[k];
                        fn(index_[a], index_[b], Eigen::Vector3d(px - x_[b], py - y_[b], pz - z_[b]), near_d2[k]);
                    }
                }
            }
        });
    }
}

}  // namespace zolt
