#pragma once
#include "zolt/model/atom.hpp"

namespace zolt {

// Refuses a molecule given atom by atom that no later step can use as written, with a
// zolt::Error naming the atom or bond (numbered from 0, as the caller gave them): an element
// that is not in the element table (the attachment point "R" is one), a position that is not
// finite, a bond index out of range, a bond of an atom with itself, a bond order that is not a
// number from above 0 to 3, and two bonds between the same atoms.
void check_template(const MoleculeTemplate& molecule);

}  // namespace zolt
