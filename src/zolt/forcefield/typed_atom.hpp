#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace zolt::forcefield {

// One atom of the force-field model.
struct TypedAtom {
    std::string uff_type = "Unknown";  // UFF label, replaced by automatic typing
    std::uint32_t element = 0;         // atomic number; 0 when unrecognised
    Eigen::Vector3d position = Eigen::Vector3d::Zero();  // Å
    Eigen::Vector3d force = Eigen::Vector3d::Zero();     // kcal/mol/Å, written by each evaluation
    double charge = 0.0;               // e

    TypedAtom() = default;
    TypedAtom(std::uint32_t element_number, const Eigen::Vector3d& pos) : element(element_number), position(pos) {}
};

// A bond between atoms i and j, listed once, with its order (1.5 aromatic).
struct TypedBond {
    std::size_t i = 0;
    std::size_t j = 0;
    float order = 1.0f;
};

}  // namespace zolt::forcefield
