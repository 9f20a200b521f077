#pragma once
#include <string>

#include <Eigen/Core>

namespace zolt::assembly {

// A part of the cell in fractional coordinates: low <= f < high along each axis.
struct FractionalBox {
    Eigen::Vector3d low = Eigen::Vector3d::Zero();
    Eigen::Vector3d high = Eigen::Vector3d::Ones();
};

// The slab from `from` to `to` (fractions of the cell) along `axis` (0, 1, 2), whole across the
// other two. Throws zolt::Error "a slab needs 0 <= from < to <= 1 (got from {}, to {})".
FractionalBox slab_region(int axis, double from, double to);

// "z from 0.00 to 0.50" and the like (one clause per confined axis), or "the whole cell".
std::string describe(const FractionalBox& box);

}  // namespace zolt::assembly
