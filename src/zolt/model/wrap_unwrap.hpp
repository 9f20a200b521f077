#pragma once
#include "zolt/model/system.hpp"

namespace zolt {

// Puts every atom into the cell: each fractional coordinate becomes its remainder modulo 1
// in [0, 1). Atoms are moved independently, so a molecule that straddles a face is cut apart.
void wrap(System& system);

// Makes bonded molecules whole: a depth-first walk over the bonds (lowest unvisited atom
// first, adjacency in bond order) moves every atom to the image nearest to the atom through
// which it is first reached. The first atom of each connected component stays put; ring
// closures are not adjusted. A bond index outside the atom list throws InternalFault before
// any atom moves.
void unwrap(System& system);

// Whether every bond joins its atoms' nearest images (to 1e-6 Å): true after unwrap unless a
// bond closes a ring through the periodic boundary (a molecule that wraps into itself) or is
// longer than half the cell. Bond indices must be in range.
bool bonds_are_nearest_images(const System& system);

}  // namespace zolt
