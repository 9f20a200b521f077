#pragma once
#include <map>
#include <optional>
#include <string>

#include "zolt/assembly/recipe.hpp"
#include "zolt/model/atom.hpp"
#include "zolt/model/system.hpp"

namespace zolt::assembly {

// Turns a recipe and named templates into a packed periodic system.
class Builder {
public:
    std::optional<Recipe> recipe;
    std::optional<System> system;                         // the last successful build
    std::map<std::string, MoleculeTemplate> templates;    // one per component name

    Builder() = default;
    explicit Builder(Recipe r) : recipe(std::move(r)) {}

    // Reads a structure file as the template `name`: "mol"/"sdf" through the MOL reader,
    // "mol2" through the MOL2 reader (extension compared exactly). Throws zolt::Error.
    void load_template_file(const std::string& name, const std::string& path);
    // Stores a template under `name`, replacing one of the same name.
    void insert_template(const std::string& name, MoleculeTemplate molecule);

    // The one preparation step of a recipe, shared by zolt-build and the Python module. First
    // every copolymer's sequence is checked (check_copolymer_sequence), so that a wrong key is refused
    // before any template is made. In recipe order, every component without a template gets one, announced by a line on standard
    // output: from `input.file` read beside the recipe's file (Recipe::source_path), else from
    // `input.smiles` as a bonded graph with start coordinates (build() prepares every template
    // once); a copolymer gets one such template per monomer, under monomer_template_name
    // (polymer_monomers.hpp). Then every SMILES polymer component completes its indices from its template
    // (complete_polymer_indices, one line when something was resolved; the result stays in the
    // recipe). A recipe seed seeds this thread's generator first. Throws zolt::Error "Failed to
    // parse SMILES for {}: {}", "Failed to resolve polymer indices for {}: {}" or a loader's
    // error; templates made before a failure stay.
    void make_templates();

    // Sizes the cell, prepares every component's template once (prepare_template), grows chains
    // and places all molecules (at grid sites, or grown inside the cell with `packing: grow`); a
    // recipe seed seeds this thread's generator first, so a build repeats for a given seed and
    // thread count.
    // Throws zolt::Error; a failed build leaves `system` as it was.
    void build();
};

// g/cm³ to amu/Å³ (Avogadro's number x 1e-24).
inline constexpr double kDensityToAmuPerCubicAngstrom = 0.602214076;

// Sum of the atoms' masses from the element table, unknown elements counting 0.
double template_mass(const MoleculeTemplate& molecule);

}  // namespace zolt::assembly
