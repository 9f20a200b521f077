#pragma once
#include <string>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/atom.hpp"

namespace zolt {

// A periodic simulation cell. `cell` holds the lattice vectors a, b, c as its columns
// (stored a.x, a.y, a.z, b.x, ... c.z); `inv_cell` is its inverse.
struct System {
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    Eigen::Matrix3d cell = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d inv_cell = Eigen::Matrix3d::Identity();
    // The force field the system is parameterised in: empty for UFF, which is typed from the
    // elements and bonds whenever it is needed; "gaff2" when the atoms' `atom_type` and `charge`
    // hold GAFF2 types and charges, with `force_field_parameters` the parameter files (AMBER
    // frcmod text) that the types need beyond the force field's own.
    std::string force_field;
    std::vector<std::string> force_field_parameters;

    // An empty system with the given cell; the inverse is the adjugate over the determinant
    // (non-finite for a singular cell).
    static System with_cell(const Eigen::Matrix3d& cell);
};

// The edge of the cube used where no cell is known, Å.
inline constexpr double kDefaultCellEdge = 20.0;

// The inverse of a cell matrix: rows (b x c), (c x a), (a x b) over a . (b x c).
Eigen::Matrix3d invert_cell(const Eigen::Matrix3d& cell);

}  // namespace zolt
