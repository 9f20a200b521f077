#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zolt/model/system.hpp"

namespace zolt {

// Distances between every pair of atoms, N*N values row-major: entry (i, j) is |r_i - r_j|,
// with `mic` the minimum-image distance. The diagonal is 0; no atoms give an empty result.
// Rows are filled in parallel on the process-wide pool.
std::vector<double> get_all_distances(const System& system, bool mic);

// The angle i-j-k at vertex j of each triple, in degrees (0 to 180), in input order; with
// `mic` both arms are minimum-image displacements. A zero-length arm gives NaN. An index
// outside the atom list throws InternalFault before anything is computed.
std::vector<double> get_angles(const System& system, std::span<const std::array<std::uint64_t, 3>> triples,
                               bool mic);

// The dihedral of each quadruple i-j-k-l in degrees (-180 to 180), in input order:
// atan2(m1 . n2, n1 . n2) with n1 = b1 x b2, n2 = b2 x b3, m1 = n1 x b2/|b2|. Its sign is the
// opposite of the IUPAC torsion sign. A zero-length central bond gives NaN, collinear arms 0.
// An index outside the atom list throws InternalFault before anything is computed.
std::vector<double> get_dihedrals(const System& system, std::span<const std::array<std::uint64_t, 4>> quadruples,
                                  bool mic);

}  // namespace zolt
