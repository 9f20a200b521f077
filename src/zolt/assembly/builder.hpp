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

    // Makes the templates of SMILES components that have none yet (Gasteiger-charged; after
    // seeding this thread's generator when the recipe has a seed), then
    // resolves the attachment atoms of every SMILES polymer component from its template: head
    // and tail are replaced, leaving atoms filled where absent. Throws zolt::Error
    // "Failed to parse SMILES for {}: {}" or "Failed to resolve polymer indices for {}: {}";
    // templates made before a failure stay.
    void make_smiles_templates();

    // Sizes the cell, prepares every component, grows chains and places all molecules (at grid
    // sites, or grown inside the cell with `packing: grow`); a recipe seed seeds this thread's
    // generator first, so a build repeats for a given seed and thread count.
    // Throws zolt::Error; a failed build leaves `system` as it was.
    void build();
};

// g/cm³ to amu/Å³ (Avogadro's number x 1e-24).
inline constexpr double kDensityToAmuPerCubicAngstrom = 0.602214076;

// Sum of the atoms' masses from the element table, unknown elements counting 0.
double template_mass(const MoleculeTemplate& molecule);

}  // namespace zolt::assembly
