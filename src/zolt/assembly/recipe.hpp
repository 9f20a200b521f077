#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/assembly/region.hpp"
#include "zolt/construct/polymer_params.hpp"
#include "zolt/forcefield/gaff2_typing.hpp"

namespace zolt::assembly {

// How a component is built.
enum class ComponentRole { Polymer, Molecule, Ion };

// The name shown in summaries: "Polymer", "Molecule", "Ion".
std::string_view display_name(ComponentRole role);

// Where a component's molecule comes from; `file` wins over `smiles` when both are given.
struct InputSource {
    std::optional<std::string> smiles;
    std::optional<std::string> file;    // relative to the recipe's folder
    std::optional<std::string> format;  // stored only; files are recognised by extension
};

struct ComponentConfig {
    std::string name;  // residue name of its atoms and key of its template
    ComponentRole role = ComponentRole::Molecule;
    InputSource input;
    std::optional<std::uint64_t> count;  // molecules for roles molecule and ion; absent means 1
    std::optional<construct::PolymerParams> polymer_params;
    // Confines every atom of the component's molecules or chains (packing: grow).
    std::optional<Region> region;
};

// How molecules fill the cell: rigid copies at the sites of a coarse grid, or chains grown
// monomer by monomer inside the cell followed by the small molecules in the free volume.
enum class Packing { Grid, Grow };

// The name used in recipes and options: "grid", "grow".
std::string_view display_name(Packing packing);

// The packing modes by the names recipes, the command line and Python spell them.
inline constexpr std::pair<std::string_view, Packing> kPackingNames[] = {{"grid", Packing::Grid},
                                                                         {"grow", Packing::Grow}};

// The packing mode of a name; throws zolt::Error "packing must be 'grid' or 'grow' (got '{}')".
Packing packing_from_name(std::string_view name);

// The force field a built cell is parameterised in: UFF (typed whenever it is needed) or GAFF2
// (typed by AmberTools when the cell is built).
enum class ForceFieldChoice { Uff, Gaff2 };

// The name used in recipes and options: "uff", "gaff2".
std::string_view display_name(ForceFieldChoice choice);
// The force fields by the names recipes, the command line and Python spell them.
inline constexpr std::pair<std::string_view, ForceFieldChoice> kForceFieldNames[] = {{"uff", ForceFieldChoice::Uff},
                                                                                     {"gaff2", ForceFieldChoice::Gaff2}};

// The force field of a name; throws zolt::Error "unknown force field '{}' (expected uff or gaff2)".
ForceFieldChoice force_field_from_name(std::string_view name);

// Cell settings.
struct SystemConfig {
    double density = 0.0;                             // g/cm³
    std::optional<std::array<double, 3>> cell_shape;  // orthorhombic edges a, b, c in Å; wins over density
    std::optional<double> temperature;                // stored only
    std::optional<Packing> packing;                   // absent means grid
    std::optional<std::uint64_t> seed;                // repeatable random choices when present
    std::optional<ForceFieldChoice> force_field;      // absent means UFF
    std::optional<forcefield::ChargeMethod> charges;  // GAFF2 charges; absent means AM1-BCC
    std::optional<forcefield::WaterModel> water_model;  // GAFF2 water and ions; absent means TIP3P
};

// A build description read from a YAML file.
struct Recipe {
    SystemConfig system;
    std::vector<ComponentConfig> components;
    // The `equilibrate` section as written (key, value), for zolt-equilibrate, which checks it.
    std::vector<std::pair<std::string, std::string>> equilibrate;
    // The file the recipe was read from (empty when it was made in code); input files are read
    // beside it.
    std::string source_path;

    // Reads the recipe file at `path` and prints a warning line to standard output for each
    // unknown key. Throws zolt::Error "Failed to read recipe file: \"PATH\"" or "Failed to
    // parse YAML in recipe: \"PATH\"\n..." with the reason nested as its cause
    // (std::throw_with_nested; see error_messages).
    static Recipe from_yaml(const std::string& path);
};

// The recipe in YAML text. Throws zolt::Error with the reason: "missing field `{}`",
// "duplicate field `{}`", a wrong type or value, or a YAML syntax error. Unknown keys are
// ignored; with `warnings`, it receives one line per unknown key (see unknown_key_warnings).
Recipe parse_recipe(std::string_view yaml, std::vector<std::string>* warnings = nullptr);

}  // namespace zolt::assembly
