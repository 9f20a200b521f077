#pragma once
// Aromaticity of rings written in Kekulé form (alternating single and double bonds), as MOL
// and MOL2 files usually carry them.
#include <vector>

#include "zolt/forcefield/typed_atom.hpp"

namespace zolt::forcefield {

// Sets the order of every bond of an aromatic five- or six-membered ring to 1.5, so that typing
// and the bonded terms see the ring as they see one written aromatic in SMILES.
//
// A ring qualifies when it is made of C, N, O and S atoms, its bonds are single, double or
// aromatic, and it holds exactly six pi electrons: one from each atom with one double bond that
// lies in the ring or in a ring already found aromatic (fused rings are found in turn) or with an
// aromatic bond, two from an N, O or S atom with single bonds only (N with at most three, O and S
// with exactly two). An atom with a double bond out of the ring to anything else, a triple bond
// or two double bonds disqualifies its rings.
//
// Other bonds keep their orders. Bond indices must be in range.
void perceive_aromatic_bonds(const std::vector<TypedAtom>& atoms, std::vector<TypedBond>& bonds);

}  // namespace zolt::forcefield
