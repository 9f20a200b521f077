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

}  // namespace zolt
