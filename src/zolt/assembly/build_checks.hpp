#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zolt/assembly/recipe.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::assembly {

// The highest target density a build accepts, g/cm³: dense organic and ionic materials stay
// well below it, so a larger value is a typing or unit mistake that no packing could reach.
inline constexpr double kMaxTargetDensity = 5.0;

// Refuses a target density that sizes the cell (no `cell_shape`) and is negative, not a number
// or above kMaxTargetDensity (infinity included; 0 means none, the default cube), and a cell
// shape with an edge that is not a positive number up to kMaxCellEdge. Throws zolt::Error.
void check_target_density(const SystemConfig& system);

// Refuses a component that is not a polymer but whose template holds attachment atoms
// (element "R"), naming the component. Components without a template are left to the build.
void check_attachment_atoms(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates);

// Atoms a build of the recipe makes (molecules, or chains of degree copies of the monomer, times
// the template's atoms; components without a template count none), as a double so that no
// count overflows. With `degrees` (each component's drawn chain degrees, in component order) a
// polymer counts those; otherwise a drawn distribution counts its mean degree per chain.
double build_atom_count(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates,
                        const std::vector<std::vector<std::uint64_t>>* degrees = nullptr);

// Memory a build holds per atom: the atom and its bonds in the placed copy, the packed system,
// the result and its text, measured as about four atom records with two bonds each.
inline constexpr double kBuildBytesPerAtom = 4.0 * (sizeof(Atom) + 2 * sizeof(Bond));

// Refuses a build whose atoms (build_atom_count) would not fit in the machine's memory, saying
// how much it needs.
void check_build_size(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates,
                      const std::vector<std::vector<std::uint64_t>>* degrees = nullptr);

// Refuses a region in a cell packed on the grid: only grown cells confine components.
void check_regions(const Recipe& recipe);

// Refuses a polymer component that asks for no chains, or whose monomer has attachment atoms
// (element R) other than exactly two (head and tail) while its four indices are not all given:
// such a chain would keep dangling R atoms or lose hydrogens where no link is made; or whose
// end group is refused (read_end_group). The messages begin "Component '{name}': ".
void check_polymer_components(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates);

// The checks above, in that order: what a build verifies before it starts.
void check_build_inputs(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates);

}  // namespace zolt::assembly
