#pragma once
#include <cstdint>
#include <vector>

#include "zolt/model/system.hpp"

namespace zolt {

// One molecule number per atom: the residue numbers when every atom has one, otherwise the
// connected components of the bonds, numbered from 1 in order of their lowest atom.
// Bond indices must be in range (check_bond_indices).
std::vector<std::uint64_t> molecule_ids(const System& system);

// The connected components of the bonds: one number per atom, from 1 in order of the lowest atom
// of each component. Bond indices must be in range.
std::vector<std::uint64_t> bonded_components(const System& system);

}  // namespace zolt
