/*
 * Reads a YAML recipe into typed settings for the system, its components and an optional
 * equilibration section. Recipe::from_yaml loads the text and hands it to parse_recipe, which
 * walks the document from the top and calls one reader per section. Required keys are asked for
 * directly, while optional ones stay unset so that later code can tell an absent key from a given
 * value. Faults are thrown as errors, and from_yaml wraps them with the path while keeping the
 * cause nested. Unknown keys merely produce warnings, printed once the whole recipe has been read.
 */
#include "zolt/assembly/recipe.hpp"

#include <cstdio>
#include <exception>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zolt/assembly/recipe_keys.hpp"
#include "zolt/assembly/yaml_mapping.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/file.hpp"
#include "zolt/util/output.hpp"
#include "zolt/util/text.hpp"

namespace zolt::assembly {
namespace {

using construct::PolymerParams;
using construct::Tacticity;

// Maps an absent key to nullopt and passes a present one to `read`, whose errors go straight to
// the caller. A malformed optional value is therefore an error and is not treated as missing.
template <typename T, typename Read>
std::optional<T> optional_field(const yaml::Mapping& map, std::string_view key, Read read) {
    const YAML::Node* node = map.optional(key);
    if (node == nullptr) return std::nullopt;
    return read(*node);
}

std::optional<std::uint64_t> optional_unsigned(const yaml::Mapping& map, std::string_view key) {
    return optional_field<std::uint64_t>(map, key, yaml::unsigned_integer);
}

std::optional<std::string> optional_string(const yaml::Mapping& map, std::string_view key) {
    return optional_field<std::string>(map, key, yaml::string);
}

SystemConfig read_system(const YAML::Node& node) {
    const yaml::Mapping map(node);
    SystemConfig config;
    config.density = yaml::number(map.required("density"));
    config.cell_shape = optional_field<std::array<double, 3>>(map, "cell_shape", yaml::number_triple);
    config.temperature = optional_field<double>(map, "temperature", yaml::number);
    config.packing = optional_field<Packing>(map, "packing", [](const YAML::Node& n) {
        return yaml::enumeration<Packing>(n, kPackingNames);
    });
    config.seed = optional_unsigned(map, "seed");
    config.force_field = optional_field<ForceFieldChoice>(map, "force_field", [](const YAML::Node& n) {
        return yaml::enumeration<ForceFieldChoice>(n, kForceFieldNames);
    });
    config.charges = optional_field<forcefield::ChargeMethod>(map, "charges", [](const YAML::Node& n) {
        return yaml::enumeration<forcefield::ChargeMethod>(n, forcefield::kChargeMethodNames);
    });
    config.water_model = optional_field<forcefield::WaterModel>(map, "water_model", [](const YAML::Node& n) {
        // This check runs before the name lookup so that its own refusal is reported ahead of the
        // general error for an unknown name.
        forcefield::refuse_unsupported_water_model(yaml::string(n));
        return yaml::enumeration<forcefield::WaterModel>(n, forcefield::kWaterModelNames);
    });
    return config;
}

InputSource read_input(const YAML::Node& node) {
    const yaml::Mapping map(node);
    // All three fields may be unset here; a copolymer gives `monomers` instead, which
    // read_component reads itself.
    return InputSource{optional_string(map, "smiles"), optional_string(map, "file"), optional_string(map, "format")};
}

Tacticity read_tacticity(const YAML::Node& node) {
    return yaml::enumeration<Tacticity>(node, construct::kTacticityNames);
}

// `length_distribution`: a list of degrees, one per chain, or {kind, mean_degree, dispersity}.
construct::LengthDistribution read_lengths(const YAML::Node& node) {
    construct::LengthDistribution lengths;
    if (node.IsSequence()) {
        // The list form leaves `kind` at its default, and the count check in read_polymer_params
        // applies when that is Listed.
        for (const YAML::Node& item : yaml::sequence(node)) lengths.degrees.push_back(yaml::unsigned_integer(item));
    } else {
        const yaml::Mapping map(node);
        lengths.kind = yaml::enumeration<construct::LengthKind>(map.required("kind"), construct::kLengthKindNames);
        lengths.mean_degree = yaml::number(map.required("mean_degree"));
        // The mean degree alone fixes the spread of a Flory distribution, so a dispersity is
        // required just for the other kinds.
        if (lengths.kind != construct::LengthKind::Flory) lengths.dispersity = yaml::number(map.required("dispersity"));
    }
    // Both forms pass through this check, so a faulty distribution stops the read here.
    construct::check_length_distribution(lengths);
    return lengths;
}

// `end_groups`: {head: SMILES, tail: SMILES}, either optional.
construct::EndGroupSmiles read_end_groups(const YAML::Node& node) {
    const yaml::Mapping map(node);
    return construct::EndGroupSmiles{optional_string(map, "head"), optional_string(map, "tail")};
}

std::vector<std::string> string_list(const YAML::Node& node) {
    std::vector<std::string> out;
    for (const YAML::Node& item : yaml::sequence(node)) out.push_back(yaml::string(item));
    return out;
}

// A mapping of scalars ({KEY: VALUE, ...}) in the order written: `input.monomers` (KEY: SMILES)
// and the `equilibrate` section.
std::vector<std::pair<std::string, std::string>> read_scalar_mapping(const YAML::Node& node) {
    // The variable is not read again; constructing it is what refuses a bad mapping before the
    // loop runs.
    const yaml::Mapping checked(node);  // a mapping without repeated keys
    // Pairs in a vector keep the written order, which a sorted map would lose. For monomers that
    // order matters, since chain_monomers follows it and the chain orders refer to monomers by
    // position.
    std::vector<std::pair<std::string, std::string>> monomers;
    for (auto it = node.begin(); it != node.end(); ++it) monomers.emplace_back(yaml::string(it->first), yaml::string(it->second));
    return monomers;
}

// The order of a copolymer's monomers: exactly one of `sequence` ("S50 M50" or [S, M, ...]),
// `alternating` ([S, M]) or `random` ({S: 0.7, M: 0.3}).
std::optional<construct::MonomerSequence> read_sequence(const yaml::Mapping& map,
                                                        std::vector<std::pair<std::string, std::string>> monomers,
                                                        bool with_monomers) {
    using construct::SequenceForm;
    // Collecting the keys first lets the errors below name what the recipe gave and catches two
    // forms used together, which the if chain further down would settle silently by taking the
    // first.
    std::vector<std::string_view> given;
    for (const std::string_view key : {"sequence", "alternating", "random"}) {
        if (map.optional(key)) given.push_back(key);
    }
    if (given.empty()) {
        if (with_monomers) throw Error("input.monomers needs one of `sequence`, `alternating` or `random` in polymer_params");
        // Neither monomers nor an order means a chain of one repeated monomer, which
        // chain_monomers recognises by the unset sequence.
        return std::nullopt;
    }
    if (!with_monomers) throw Error(fmt::format("`{}` needs the monomers under input.monomers", given.front()));
    if (given.size() > 1) {
        throw Error(fmt::format("give one of `sequence`, `alternating` or `random`, not {}", fmt::join(given, " and ")));
    }
    construct::MonomerSequence sequence;
    sequence.monomers = std::move(monomers);
    if (const YAML::Node* node = map.optional("sequence")) {
        if (node->IsSequence()) {
            sequence.form = SequenceForm::Listed;
            // Each listed key becomes a block of length 1, so [S, M, S] gives (S, 1), (M, 1), (S,
            // 1). Moving the keys is fine because the loop owns the temporary list.
            for (std::string& key : string_list(*node)) sequence.blocks.emplace_back(std::move(key), 1);
        } else {
            sequence.form = SequenceForm::Blocks;
            sequence.blocks = construct::parse_blocks(yaml::string(*node));
        }
    } else if (const YAML::Node* node = map.optional("alternating")) {
        sequence.form = SequenceForm::Alternating;
        sequence.cycle = string_list(*node);
    } else {
        // The pointer cannot be null: `given` holds exactly one key, and the branches above have
        // ruled out the other two.
        const YAML::Node& fractions = *map.optional("random");
        // Constructed for its check, so that a monomer listed twice is refused instead of getting
        // two fractions.
        const yaml::Mapping checked(fractions);
        sequence.form = SequenceForm::Random;
        for (auto it = fractions.begin(); it != fractions.end(); ++it) {
            // The fractions are stored as written, without scaling them to a sum of 1.
            sequence.fractions.emplace_back(yaml::string(it->first), yaml::number(it->second));
        }
    }
    return sequence;
}

PolymerParams read_polymer_params(const YAML::Node& node,
                                  std::optional<std::vector<std::pair<std::string, std::string>>> monomers) {
    const yaml::Mapping map(node);
    PolymerParams params;
    // An absent `monomers` key and an empty mapping both arrive as an empty list, so the flag
    // carries the difference.
    params.sequence = read_sequence(map, monomers.value_or(std::vector<std::pair<std::string, std::string>>{}),
                                    monomers.has_value());
    params.lengths = optional_field<construct::LengthDistribution>(map, "length_distribution", read_lengths);
    // A length distribution or a sequence of fixed length makes the degree optional.
    const std::optional<std::uint64_t> fixed = params.sequence ? params.sequence->fixed_degree() : std::nullopt;
    // A fixed sequence supplies a missing degree, so 100 monomers give degree 100. A written
    // degree is kept even if it disagrees, which leaves the mismatch for check_copolymer to
    // report. With a length distribution and no degree, neither branch runs and the field keeps
    // its default; with none of these, the required lookup reports the missing key.
    if (fixed && !map.optional("degree")) params.degree = *fixed;
    else if (!params.lengths || map.optional("degree")) params.degree = yaml::unsigned_integer(map.required("degree"));
    params.n_chains = yaml::unsigned_integer(map.required("n_chains"));
    // A listed distribution needs one degree per chain, so n_chains 3 with two degrees is refused.
    // Other kinds carry no list to compare.
    if (params.lengths && params.lengths->kind == construct::LengthKind::Listed &&
        params.lengths->degrees.size() != params.n_chains) {
        throw Error(fmt::format("n_chains is {} but length_distribution lists {} degree(s)", params.n_chains,
                                params.lengths->degrees.size()));
    }
    // These indices matter for a chain of one monomer; chain_monomers clears them for a copolymer.
    params.head_index = optional_unsigned(map, "head_index");
    params.tail_index = optional_unsigned(map, "tail_index");
    params.head_leaving_index = optional_unsigned(map, "head_leaving_index");
    params.tail_leaving_index = optional_unsigned(map, "tail_leaving_index");
    params.tacticity = optional_field<Tacticity>(map, "tacticity", read_tacticity);
    if (const YAML::Node* ends = map.optional("end_groups")) params.end_groups = read_end_groups(*ends);
    return params;
}

// `region:` one of {slab: {axis: x | y | z, from: f, to: f}}, {box: {from: [f, f, f], to: [f, f, f]}}
// (fractions of the cell) or {sphere: {center: [f, f, f], radius: Å}}.
Region read_region(const YAML::Node& node) {
    const yaml::Mapping map(node);
    const YAML::Node* slab = map.optional("slab");
    const YAML::Node* box = map.optional("box");
    const YAML::Node* sphere = map.optional("sphere");
    // Each comparison counts as 0 or 1, so a sum other than 1 catches both an empty region and one
    // with several shapes.
    if ((slab != nullptr) + (box != nullptr) + (sphere != nullptr) != 1) {
        throw Error("a region takes exactly one of `slab`, `box` or `sphere`");
    }
    const auto vector = [](const YAML::Node& n) {
        const std::array<double, 3> v = yaml::number_triple(n);
        return Eigen::Vector3d(v[0], v[1], v[2]);
    };
    if (slab != nullptr) {
        const yaml::Mapping fields(*slab);
        static constexpr std::pair<std::string_view, int> kAxisNames[] = {{"x", 0}, {"y", 1}, {"z", 2}};
        const int axis = yaml::enumeration<int>(fields.required("axis"), kAxisNames);
        return slab_region(axis, yaml::number(fields.required("from")), yaml::number(fields.required("to")));
    }
    if (box != nullptr) {
        const yaml::Mapping fields(*box);
        return box_region(vector(fields.required("from")), vector(fields.required("to")));
    }
    // With slab and box ruled out, the count check above guarantees that sphere is present.
    const yaml::Mapping fields(*sphere);
    return sphere_region(vector(fields.required("center")), yaml::number(fields.required("radius")));
}

ComponentConfig read_component(const YAML::Node& node) {
    const yaml::Mapping map(node);
    ComponentConfig component;
    component.name = yaml::string(map.required("name"));
    static constexpr std::pair<std::string_view, ComponentRole> kRoleNames[] = {
        {"polymer", ComponentRole::Polymer}, {"molecule", ComponentRole::Molecule}, {"ion", ComponentRole::Ion}};
    component.role = yaml::enumeration<ComponentRole>(map.required("role"), kRoleNames);
    component.input = read_input(map.required("input"));
    component.count = optional_unsigned(map, "count");
    // The same node is opened a second time because read_input returns just the plain source
    // fields and not the monomers.
    const yaml::Mapping input(map.required("input"));
    std::optional<std::vector<std::pair<std::string, std::string>>> monomers;
    if (const YAML::Node* node = input.optional("monomers")) {
        // Monomers replace a single structure, so having both would leave the source ambiguous. If
        // smiles and file are both present as well, the message names smiles.
        if (component.input.smiles || component.input.file) {
            throw Error(fmt::format("component '{}': input gives monomers and a {}; give one", component.name,
                                    component.input.smiles ? "smiles" : "file"));
        }
        monomers = read_scalar_mapping(*node);
        // Without this test the monomers would be dropped unnoticed, because read_polymer_params
        // does not run when its section is absent.
        if (!map.optional("polymer_params")) {
            throw Error(fmt::format("component '{}': monomers need polymer_params with a sequence", component.name));
        }
    }
    try {
        component.polymer_params = optional_field<PolymerParams>(
            map, "polymer_params", [&](const YAML::Node& n) { return read_polymer_params(n, monomers); });
    } catch (const Error& e) {
        // Errors are given the component name for copolymers and rethrown unchanged for other
        // components.
        if (!monomers) throw;
        throw Error(fmt::format("component '{}': {}", component.name, e.what()));
    }
    component.region = optional_field<Region>(map, "region", read_region);
    return component;
}

}  // namespace

std::string_view display_name(ComponentRole role) {
    switch (role) {
        case ComponentRole::Polymer: return "Polymer";
        case ComponentRole::Molecule: return "Molecule";
        case ComponentRole::Ion: return "Ion";
    }
    // Reached when the value matches none of the enumerators; the switch has no default.
    return "";
}

// Any value other than Grow reads as "grid".
std::string_view display_name(Packing packing) { return packing == Packing::Grow ? "grow" : "grid"; }

Packing packing_from_name(std::string_view name) {
    // The match is exact, including case, and uses the same table as the recipe reader, so both
    // accept the same spellings.
    for (const auto& [spelled, packing] : kPackingNames) {
        if (name == spelled) return packing;
    }
    throw Error(fmt::format("packing must be 'grid' or 'grow' (got '{}')", name));
}

// Any value other than Gaff2 reads as "uff".
std::string_view display_name(ForceFieldChoice choice) { return choice == ForceFieldChoice::Gaff2 ? "gaff2" : "uff"; }

ForceFieldChoice force_field_from_name(std::string_view name) {
    for (const auto& [spelled, choice] : kForceFieldNames) {
        if (name == spelled) return choice;
    }
    throw Error(fmt::format("unknown force field '{}' (expected uff or gaff2)", name));
}

// Sections are read in a fixed order, so a fault in `system` is reported before one in
// `components`. The result depends on the text alone: nothing is printed and source_path is left
// for from_yaml to set.
Recipe parse_recipe(std::string_view text, std::vector<std::string>* warnings) {
    const YAML::Node document = yaml::load(text);
    const yaml::Mapping map(document);
    Recipe recipe;
    recipe.system = read_system(map.required("system"));
    for (const YAML::Node& item : yaml::sequence(map.required("components"))) {
        recipe.components.push_back(read_component(item));
    }
    // The equilibration values stay as text pairs here, so their meaning and ranges are not
    // checked at this point.
    if (const YAML::Node* section = map.optional("equilibrate")) recipe.equilibrate = read_scalar_mapping(*section);
    // Warnings are gathered after the readers succeed and replace whatever the caller's list held;
    // a null pointer skips the work.
    if (warnings != nullptr) *warnings = unknown_key_warnings(document);
    return recipe;
}

Recipe Recipe::from_yaml(const std::string& path) {
    std::string text;
    try {
        text = util::read_text_file(path);
    } catch (const Error&) {
        // Nesting keeps the original error reachable through std::rethrow_if_nested while the
        // outer message names the file.
        std::throw_with_nested(Error(fmt::format("Failed to read recipe file: {}", util::quoted(path))));
    }
    std::vector<std::string> warnings;
    Recipe recipe;
    // Reading and parsing have separate try blocks so that a file that cannot be read is not
    // reported as bad YAML. Both catch Error alone, so other exception types pass through without
    // the path.
    try {
        recipe = parse_recipe(text, &warnings);
    } catch (const Error&) {
        std::throw_with_nested(Error(fmt::format(
            "Failed to parse YAML in recipe: {}\nPlease check if all required fields (system, components, role, "
            "input) are present.",
            util::quoted(path))));
    }
    // Printing waits until parsing has succeeded, so a failed recipe shows its error without a
    // list of warnings before it.
    for (const std::string& line : warnings) util::say("{}\n", line);
    recipe.source_path = path;
    return recipe;
}

}  // namespace zolt::assembly
