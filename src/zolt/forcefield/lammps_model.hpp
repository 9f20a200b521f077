#pragma once
// Our force field as LAMMPS sees it: atom types with masses and Lennard-Jones parameters, and
// the bonds, angles, dihedrals and impropers that the force evaluation visits, each with a type
// per distinct parameter set. The coefficients are computed by the same functions as the
// evaluation's terms, so the two agree to the last bit of every parameter.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zolt/forcefield/typed_system.hpp"

namespace zolt::forcefield {

// One atom type per distinct UFF label and element; Lennard-Jones epsilon (kcal/mol) and sigma
// (Å) of the type with itself, sigma = x / 2^(1/6) so that 4 eps ((s/r)^12 - (s/r)^6) is the
// UFF form D ((x/r)^12 - 2 (x/r)^6).
struct LammpsAtomType {
    std::string label;
    std::uint32_t element = 0;
    double mass = 0.0;
    const UffParams* params = nullptr;
};

// E = k (r - r0)^2 (bond style harmonic: k is half our force constant).
struct LammpsBondType {
    double k, r0;
    auto operator<=>(const LammpsBondType&) const = default;
};

// Angle style fourier, E = k (c0 + c1 cos theta + c2 cos 2 theta), or, at a linear centre,
// angle style cosine, E = k (1 + cos theta).
struct LammpsAngleType {
    bool linear;
    double k, c0, c1, c2;
    auto operator<=>(const LammpsAngleType&) const = default;
};

// Dihedral style harmonic, E = k (1 + sign cos(n phi)).
struct LammpsDihedralType {
    double k;
    int sign, n;
    auto operator<=>(const LammpsDihedralType&) const = default;
};

// Improper style distance, E = k2 d^2 + k4 d^4 with d the distance of the first atom (the
// centre) from the plane of the other three.
struct LammpsImproperType {
    double k2, k4;
    auto operator<=>(const LammpsImproperType&) const = default;
};

// One interaction: its zero-based type and its zero-based atoms in LAMMPS order.
template <std::size_t N>
struct LammpsTerm {
    std::size_t type;
    std::array<std::size_t, N> atoms;
};

struct LammpsModel {
    std::vector<LammpsAtomType> atom_types;
    std::vector<std::size_t> atom_type_of;  // per atom
    std::vector<LammpsBondType> bond_types;
    std::vector<LammpsTerm<2>> bonds;
    std::vector<LammpsAngleType> angle_types;
    std::vector<LammpsTerm<3>> angles;
    std::vector<LammpsDihedralType> dihedral_types;
    std::vector<LammpsTerm<4>> dihedrals;
    std::vector<LammpsImproperType> improper_types;
    std::vector<LammpsTerm<4>> impropers;

    // Lennard-Jones parameters of a pair of atom types, mixed as the evaluation mixes them:
    // eps = sqrt(D_I D_J), sigma = sqrt(x_I x_J) / 2^(1/6).
    double epsilon(std::size_t type_i, std::size_t type_j) const;
    double sigma(std::size_t type_i, std::size_t type_j) const;
};

// The model of a typed system. Bonds follow the bond list; angles every pair of neighbours of
// every centre; dihedrals every i-j-k-l about every bond j-k (i != k, l != j, l != i) with a
// non-zero barrier, once per visit of the evaluation; impropers every planar centre with three
// neighbours. Throws zolt::Error naming the first atom (one-based) whose label selects no
// parameter row.
LammpsModel lammps_model(TypedSystem& system);

}  // namespace zolt::forcefield
