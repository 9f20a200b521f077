#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zolt/model/atom.hpp"

namespace zolt::construct {

// Ideal arrangement of a centre's neighbours, chosen from its steric number.
enum class Geometry { Linear, Trigonal, Tetrahedral, TrigonalBipyramidal, Octahedral, PentagonalBipyramidal };

// 0-2 linear, 3 trigonal, 4 tetrahedral, 5 trigonal bipyramidal, 6 octahedral, 7+ pentagonal bipyramidal.
Geometry geometry_for_steric_number(std::uint64_t steric_number);

// The one angle (radians) every pair of a centre's neighbours aims at.
double target_angle(Geometry geometry);

// Covalent radius in picometres by atomic number; 150 for elements without an entry (and for 0).
double get_covalent_radius(std::uint32_t atomic_number);

// Valence electrons counted for lone pairs: Z for H and He, Z - 2 for Li-Ne, Z - 10 for Na-Ar,
// Z - 18 for K-Mn, 8 for everything else (unknown elements included).
std::uint32_t valence_electrons(std::uint32_t atomic_number);

// Bonds plus lone pairs, where lone pairs = round(max(v - S, 0) / 2) with S the sum of the orders
// (as 32-bit floats) of the bonds that name the atom; for Li to Ne the lone pairs add at most up
// to four in all. Formal charges are not read.
std::uint64_t calculate_steric_number(std::size_t atom, const std::vector<Atom>& atoms,
                                      const std::vector<Bond>& bonds);

// The steric numbers of all atoms in one walk over the bonds; equal to calling
// calculate_steric_number for each atom. Bond indices must be valid.
std::vector<std::uint64_t> steric_numbers(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds);

}  // namespace zolt::construct
