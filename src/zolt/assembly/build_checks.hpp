#pragma once
#include <map>
#include <string>

#include "zolt/assembly/recipe.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::assembly {

// The highest target density a build accepts, g/cm³: dense organic and ionic materials stay
// well below it, so a larger value is a typing or unit mistake that no packing could reach.
inline constexpr double kMaxTargetDensity = 5.0;

// Refuses a target density that sizes the cell (no `cell_shape`) and is above
// kMaxTargetDensity, infinity included. Throws zolt::Error.
void check_target_density(const SystemConfig& system);

// Refuses a component that is not a polymer but whose template holds attachment atoms
// (element "R"), naming the component. Components without a template are left to the build.
void check_attachment_atoms(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates);

// Refuses a polymer component that asks for no chains, or whose monomer has attachment atoms
// (element R) other than exactly two (head and tail) while its four indices are not all given:
// such a chain would keep dangling R atoms or lose hydrogens where no link is made.
void check_polymer_components(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates);

// The checks above, in that order: what a build verifies before it starts.
void check_build_inputs(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates);

}  // namespace zolt::assembly
