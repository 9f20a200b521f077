#pragma once
#include <random>
#include <string>

#include <Eigen/Core>

#include "zolt/util/random.hpp"

namespace zolt::assembly {

// A part of the cell that a component is confined to: a box in fractional coordinates
// (low <= f <= high along each axis; a slab is a box whole across two axes) or a sphere about a
// point given in fractions of the cell, with its radius in Å. Inside means every atom, under
// the minimum image for a sphere (so a sphere may cross the cell's faces).
struct Region {
    enum class Shape { Box, Sphere };
    Shape shape = Shape::Box;
    Eigen::Vector3d low = Eigen::Vector3d::Zero();    // box, fractions
    Eigen::Vector3d high = Eigen::Vector3d::Ones();   // box, fractions
    Eigen::Vector3d center = Eigen::Vector3d::Constant(0.5);  // sphere, fractions
    double radius = 0.0;                                       // sphere, Å

    bool operator==(const Region&) const = default;
};

// The slab from `from` to `to` (fractions of the cell) along `axis` (0, 1, 2), whole across the
// other two. Throws zolt::Error "a slab needs 0 <= from < to <= 1 (got from {}, to {})".
Region slab_region(int axis, double from, double to);

// The box from corner `from` to corner `to` (fractions of the cell). Throws zolt::Error "a box
// needs 0 <= from < to <= 1 along each axis (got from [..], to [..])".
Region box_region(const Eigen::Vector3d& from, const Eigen::Vector3d& to);

// The sphere of `radius` Å about `center` (fractions of the cell). Throws zolt::Error when the
// centre lies outside [0, 1] or the radius is not a positive number.
Region sphere_region(const Eigen::Vector3d& center, double radius);

// Whether the region is the whole cell (confines nothing).
bool whole_cell(const Region& region);

// Refuses a sphere wider than the cell (its radius above half the cell's narrowest width, where
// it would overlap its own periodic image). Throws zolt::Error naming both lengths.
void check_fits_cell(const Region& region, const Eigen::Matrix3d& cell);

// The region's volume in the cell, Å³.
double region_volume(const Region& region, const Eigen::Matrix3d& cell);

// Whether `position` (Å, any image) lies in the region of the cell whose inverse is `inverse`.
bool region_contains(const Region& region, const Eigen::Matrix3d& cell, const Eigen::Matrix3d& inverse,
                     const Eigen::Vector3d& position);

// A uniformly drawn point of the region, Å.
Eigen::Vector3d random_point_in(const Region& region, const Eigen::Matrix3d& cell,
                                std::mt19937_64& rng = util::thread_rng());

// "z from 0.00 to 0.50" and the like (one clause per confined axis), "the whole cell", or
// "sphere of 12.0 A about (0.50, 0.50, 0.50)".
std::string describe(const Region& region);

}  // namespace zolt::assembly
