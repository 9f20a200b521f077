// Small Python lists built from core values.
#pragma once
#include <vector>

#include <Eigen/Core>
#include <pybind11/pybind11.h>

#include "zolt/model/atom.hpp"

namespace zolt::py_lists {

// [x, y, z] as a list of three floats.
inline pybind11::list xyz_list(const Eigen::Vector3d& v) {
    pybind11::list out;
    out.append(v.x());
    out.append(v.y());
    out.append(v.z());
    return out;
}

// Each atom's element symbol as stored, in atom order.
inline pybind11::list elements_list(const std::vector<Atom>& atoms) {
    pybind11::list out;
    for (const Atom& a : atoms) out.append(pybind11::str(a.element));
    return out;
}

// Each atom's partial charge, in atom order.
inline pybind11::list charges_list(const std::vector<Atom>& atoms) {
    pybind11::list out;
    for (const Atom& a : atoms) out.append(a.charge);
    return out;
}

// One (i, j, order) tuple per bond, in stored order.
inline pybind11::list bonds_list(const std::vector<Bond>& bonds) {
    pybind11::list out;
    for (const Bond& b : bonds) out.append(pybind11::make_tuple(b.i, b.j, b.order));
    return out;
}

// The atoms' positions, in atom order.
inline std::vector<Eigen::Vector3d> positions_of(const std::vector<Atom>& atoms) {
    std::vector<Eigen::Vector3d> out;
    out.reserve(atoms.size());
    for (const Atom& a : atoms) out.push_back(a.position);
    return out;
}

}  // namespace zolt::py_lists
