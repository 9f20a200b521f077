#include "zolt/assembly/recipe.hpp"

#include <cstdio>
#include <exception>

#include <fmt/format.h>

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
        return yaml::enumeration<Packing>(n, {{"grid", Packing::Grid}, {"grow", Packing::Grow}});
    });
    config.seed = optional_unsigned(map, "seed");
    config.force_field = optional_field<ForceFieldChoice>(map, "force_field", [](const YAML::Node& n) {
        return yaml::enumeration<ForceFieldChoice>(n, {{"uff", ForceFieldChoice::Uff}, {"gaff2", ForceFieldChoice::Gaff2}});
    });
    config.charges = optional_field<forcefield::ChargeMethod>(map, "charges", [](const YAML::Node& n) {
        return yaml::enumeration<forcefield::ChargeMethod>(
            n, {{"am1bcc", forcefield::ChargeMethod::Am1Bcc}, {"gasteiger", forcefield::ChargeMethod::Gasteiger}});
    });
    config.water_model = optional_field<forcefield::WaterModel>(map, "water_model", [](const YAML::Node& n) {
        return yaml::enumeration<forcefield::WaterModel>(
            n, {{"tip3p", forcefield::WaterModel::Tip3p}, {"spce", forcefield::WaterModel::Spce}});
    });
    return config;
}

InputSource read_input(const YAML::Node& node) {
    const yaml::Mapping map(node);
    return InputSource{optional_string(map, "smiles"), optional_string(map, "file"), optional_string(map, "format")};
}

Tacticity read_tacticity(const YAML::Node& node) {
    return yaml::enumeration<Tacticity>(node, {{"isotactic", Tacticity::Isotactic},
                                               {"syndiotactic", Tacticity::Syndiotactic},
                                               {"atactic", Tacticity::Atactic}});
}

PolymerParams read_polymer_params(const YAML::Node& node) {
    const yaml::Mapping map(node);
    PolymerParams params;
    params.degree = yaml::unsigned_integer(map.required("degree"));
    params.n_chains = yaml::unsigned_integer(map.required("n_chains"));
    params.head_index = optional_unsigned(map, "head_index");
    params.tail_index = optional_unsigned(map, "tail_index");
    params.head_leaving_index = optional_unsigned(map, "head_leaving_index");
    params.tail_leaving_index = optional_unsigned(map, "tail_leaving_index");
    params.tacticity = optional_field<Tacticity>(map, "tacticity", read_tacticity);
    return params;
}

ComponentConfig read_component(const YAML::Node& node) {
    const yaml::Mapping map(node);
    ComponentConfig component;
    component.name = yaml::string(map.required("name"));
    component.role = yaml::enumeration<ComponentRole>(
        map.required("role"),
        {{"polymer", ComponentRole::Polymer}, {"molecule", ComponentRole::Molecule}, {"ion", ComponentRole::Ion}});
    component.input = read_input(map.required("input"));
    component.count = optional_unsigned(map, "count");
    component.polymer_params = optional_field<PolymerParams>(map, "polymer_params", read_polymer_params);
    return component;
}

}  // namespace

std::string_view display_name(ComponentRole role) {
    switch (role) {
        case ComponentRole::Polymer: return "Polymer";
        case ComponentRole::Molecule: return "Molecule";
        case ComponentRole::Ion: return "Ion";
    }
    return "";
}

std::string_view display_name(Packing packing) { return packing == Packing::Grow ? "grow" : "grid"; }

std::string_view display_name(ForceFieldChoice choice) { return choice == ForceFieldChoice::Gaff2 ? "gaff2" : "uff"; }

ForceFieldChoice parse_force_field(std::string_view name) {
    if (name == "uff") return ForceFieldChoice::Uff;
    if (name == "gaff2") return ForceFieldChoice::Gaff2;
    throw Error(fmt::format("unknown force field '{}' (expected uff or gaff2)", name));
}

Recipe parse_recipe(std::string_view text, std::vector<std::string>* warnings) {
    const YAML::Node document = yaml::load(text);
    const yaml::Mapping map(document);
    Recipe recipe;
    recipe.system = read_system(map.required("system"));
    for (const YAML::Node& item : yaml::sequence(map.required("components"))) {
        recipe.components.push_back(read_component(item));
    }
    if (warnings != nullptr) *warnings = unknown_key_warnings(document);
    return recipe;
}

Recipe Recipe::from_yaml(const std::string& path) {
    std::string text;
    try {
        text = util::read_text_file(path);
    } catch (const Error&) {
        std::throw_with_nested(Error(fmt::format("Failed to read recipe file: {}", util::quoted(path))));
    }
    std::vector<std::string> warnings;
    Recipe recipe;
    try {
        recipe = parse_recipe(text, &warnings);
    } catch (const Error&) {
        std::throw_with_nested(Error(fmt::format(
            "Failed to parse YAML in recipe: {}\nPlease check if all required fields (system, components, role, "
            "input) are present.",
            util::quoted(path))));
    }
    for (const std::string& line : warnings) util::say("{}\n", line);
    return recipe;
}

}  // namespace zolt::assembly
