// Small Python lists built from core values.
#pragma once
#include <Eigen/Core>
#include <pybind11/pybind11.h>

namespace zolt::py_lists {

// [x, y, z] as a list of three floats.
inline pybind11::list xyz_list(const Eigen::Vector3d& v) {
    pybind11::list out;
    out.append(v.x());
    out.append(v.y());
    out.append(v.z());
    return out;
}

}  // namespace zolt::py_lists
