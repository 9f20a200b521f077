#pragma once
// The GAFF2 typing step of a build: every molecule of the packed cell typed and charged, polymer
// chains from a capped oligomer of their monomer.
#include <map>
#include <string>

#include "zolt/assembly/recipe.hpp"
#include "zolt/model/system.hpp"

namespace zolt::assembly {

// Types `packed` in GAFF2 with the recipe's charges (default AM1-BCC) and water model. A polymer
// component whose chains have two or more copies is typed through the oligomer of its prepared
// monomer (`monomers`, by component name): its chain description with kOligomerCopies copies,
// isotactic (mirroring changes no type), end groups kept, laid out and relaxed as chains are.
// Throws zolt::Error as forcefield::assign_gaff2.
void type_cell_in_gaff2(System& packed, const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& monomers);

}  // namespace zolt::assembly
