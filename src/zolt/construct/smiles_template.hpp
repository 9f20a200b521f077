#pragma once
#include <string_view>

#include "zolt/model/atom.hpp"

namespace zolt::construct {

// The molecular graph of a SMILES string as a template, before coordinates are generated:
// one atom per written atom in string order ("*" becomes element "R"), then the added
// hydrogens grouped by parent; heavy-atom bonds in string order, then one bond per hydrogen.
// Atoms carry res_name "MOL", atom_type equal to the element, id equal to the index, res_id 0,
// charge 0 and the bracket charge as formal charge when it lies in -4..+4.
//
// Hydrogens: a bracket count of 1 to 4 is taken as given; otherwise, unless the atom is an R
// atom or negatively charged, the atom receives round(valence - sum of bond orders) hydrogens,
// valence 4 for C, 3 for N and P (4 when positively charged), 2 for O and S, 1 for H, F, Cl,
// Br and I, and 0 for every other element.
//
// Start positions: the string atoms outside parentheses form the main chain, whose m-th atom
// sits at (1.5 m, 0, -+0.5), a zig-zag in the x-z plane (below the axis for even m, above for odd
// m). A branch leaves its atom at right angles to the way that atom's chain runs (+x for the main
// chain): the atom's first branch along +y, then -y, -z, +z (the opposites from a main-chain atom
// of odd m; directions along the atom's own chain are passed over), each branch atom 1.5 Å on
// from the atom before it. Every string atom then moves by y, z uniform in [-0.3, 0.3), and each
// hydrogen sits 1.1 Å from its parent along +y, -y, +z, -z in turn, jittered uniformly by
// [-0.1, 0.1) per axis; all draws come from the calling thread's generator. Generating real
// coordinates, charges and relaxation is the caller's next step.
//
// Throws the SMILES reader's errors (see read_smiles), and zolt::Error for an atom with more than
// kMaxBondedNeighbours bonds written (hydrogens added later do not count).
inline constexpr std::size_t kMaxBondedNeighbours = 8;
MoleculeTemplate smiles_to_graph_template(std::string_view smiles);

}  // namespace zolt::construct
