#pragma once
// The GAFF2 typing step of a build: every molecule of the packed cell typed and charged, polymer
// chains from capped oligomers of their monomers.
#include <map>
#include <string>
#include <vector>

#include "zolt/assembly/recipe.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/model/system.hpp"

namespace zolt::assembly {

// Types `packed` in GAFF2 with the recipe's charges (default AM1-BCC) and water model. A polymer
// component whose chains have two or more copies is typed through one oligomer per monomer of
// its prepared monomers (`monomers`, by component name, as chain_monomers gives them): the
// monomer repeated kOligomerCopies times with the chain's caps and end groups, isotactic
// (mirroring changes no type), laid out and relaxed as chains are. A copolymer's copies thus
// take the types and charges of the same copy in a homopolymer of their monomer.
// Molecules are typed whole; one that wraps through the cell into itself is typed from its
// prepared template among `templates`.
// Throws zolt::Error when two components give the same residue name to monomers of theirs (the
// chains could not tell their oligomers apart), else as forcefield::assign_gaff2.
void type_cell_in_gaff2(System& packed, const Recipe& recipe,
                        const std::map<std::string, std::vector<construct::ChainMonomer>>& monomers,
                        const std::vector<MoleculeTemplate>& templates);

}  // namespace zolt::assembly
