#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "zolt/model/system.hpp"

namespace zolt {

// Atoms of one molecule closer than this many bonds count as bonded neighbours (1-2, 1-3 and
// 1-4 pairs); every other pair, in the molecule or between molecules, is a contact.
inline constexpr std::size_t kBondedSeparation = 3;

// For each atom, the atoms at most `max_bonds` bonds away from it (itself excluded), sorted.
std::vector<std::vector<std::size_t>> atoms_within_bonds(const System& system, std::size_t max_bonds);

// Closest contacts of a cell under minimum-image separations.
struct ContactSummary {
    std::optional<std::size_t> i, j;  // the closest pair (i < j); absent when no pair lies within the search
    double distance = 0.0;            // its separation, Å
    std::size_t below = 0;            // pairs closer than the threshold
};

// The non-bonded pairs (more than kBondedSeparation bonds apart, or in different molecules) of
// atoms that pass `heavy_only` (element other than exactly "H") within `search` Å, through the
// shared spatial grid: the closest of them and the number closer than `threshold`.
ContactSummary nonbonded_contacts(const System& system, bool heavy_only, double threshold, double search);
// The same with the bonded neighbours already at hand (atoms_within_bonds(system, kBondedSeparation)).
ContactSummary nonbonded_contacts(const System& system, const std::vector<std::vector<std::size_t>>& bonded,
                                  bool heavy_only, double threshold, double search);

}  // namespace zolt
