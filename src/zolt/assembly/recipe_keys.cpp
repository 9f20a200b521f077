/*
 * Compares the keys of a parsed recipe with tables of known names and returns a text line for each
 * key that no table lists. The tables are per mapping, warn_unknown checks one mapping against one
 * table, and unknown_key_warnings walks the document and words the place of each mapping. Lines
 * gather in one vector in visiting order, so a mapping's own unknown keys come before those of the
 * mappings inside it. Values are not judged here: a section that is absent or of another kind is
 * passed over.
 */
#include "zolt/assembly/recipe_keys.hpp"

#include <span>
#include <string_view>

#include <fmt/format.h>

#include "zolt/assembly/yaml_mapping.hpp"

namespace zolt::assembly {
namespace {

// The keys each mapping of a recipe knows. A key read anywhere in recipe.cpp belongs here.
struct KnownKeys {
    // The keys inside `equilibrate` are compared with no table; the program that reads the section
    // checks them.
    static constexpr std::string_view document[] = {"system", "components", "equilibrate"};
    static constexpr std::string_view system[] = {"density",  "cell_shape", "temperature", "packing",
                                                  "seed",     "force_field", "charges",   "water_model"};
    static constexpr std::string_view component[] = {"name", "role", "input", "count", "polymer_params", "region"};
    static constexpr std::string_view region[] = {"slab", "box", "sphere"};
    static constexpr std::string_view slab[] = {"axis", "from", "to"};
    static constexpr std::string_view box[] = {"from", "to"};
    static constexpr std::string_view sphere[] = {"center", "radius"};
    // The keys under `monomers` have no table either, so they give no warning.
    static constexpr std::string_view input[] = {"smiles", "file", "format", "monomers"};
    static constexpr std::string_view polymer_params[] = {"degree",     "n_chains",           "head_index",
                                                          "tail_index", "head_leaving_index", "tail_leaving_index",
                                                          "tacticity",  "length_distribution", "end_groups",
                                                          "sequence",   "alternating",        "random"};
    static constexpr std::string_view length_distribution[] = {"kind", "mean_degree", "dispersity"};
    static constexpr std::string_view end_groups[] = {"head", "tail"};
};

// Callers may pass a lookup result unchecked, because anything but a mapping is skipped. Building
// the yaml::Mapping throws on a repeated key, so the document must already be free of duplicates.
void warn_unknown(const YAML::Node& node, std::span<const std::string_view> known, const std::string& where,
                  std::vector<std::string>& out) {
    if (!node.IsDefined() || !node.IsMap()) return;  // an absent key gives an undefined node
    for (const yaml::UnknownKey& u : yaml::Mapping(node).unknown_keys(known)) {
        std::string line = fmt::format("Warning: unknown key `{}` {}", u.key, where);
        if (u.line > 0) line += fmt::format(" at line {}", u.line);
        if (u.suggestion) line += fmt::format(" (did you mean `{}`?)", *u.suggestion);
        out.push_back(std::move(line));
    }
}

}  // namespace

std::vector<std::string> unknown_key_warnings(const YAML::Node& document) {
    std::vector<std::string> out;
    warn_unknown(document, KnownKeys::document, "in the recipe", out);
    warn_unknown(document["system"], KnownKeys::system, "in system", out);
    const YAML::Node components = document["components"];
    if (!components.IsDefined() || !components.IsSequence()) return out;
    for (const YAML::Node& component : components) {
        // An entry that is not a mapping has no keys to compare, and looking up a name in a scalar
        // would throw.
        if (!component.IsMap()) continue;
        const YAML::Node name = component["name"];
        const std::string which = name.IsDefined() && name.IsScalar() ? name.Scalar() : std::string("without a name");
        warn_unknown(component, KnownKeys::component, "in component " + which, out);
        warn_unknown(component["input"], KnownKeys::input, "in input of component " + which, out);
        const YAML::Node region = component["region"];
        warn_unknown(region, KnownKeys::region, "in region of component " + which, out);
        // yaml-cpp throws when a string key is looked up in a scalar or an undefined node, so the
        // shapes are looked up only once the region is known to be a mapping.
        if (region.IsDefined() && region.IsMap()) {
            warn_unknown(region["slab"], KnownKeys::slab, "in slab of component " + which, out);
            warn_unknown(region["box"], KnownKeys::box, "in box of component " + which, out);
            warn_unknown(region["sphere"], KnownKeys::sphere, "in sphere of component " + which, out);
        }
        const YAML::Node polymer = component["polymer_params"];
        warn_unknown(polymer, KnownKeys::polymer_params, "in polymer_params of component " + which, out);
        if (polymer.IsDefined() && polymer.IsMap()) {
            warn_unknown(polymer["length_distribution"], KnownKeys::length_distribution,
                         "in length_distribution of component " + which, out);
            warn_unknown(polymer["end_groups"], KnownKeys::end_groups, "in end_groups of component " + which, out);
        }
    }
    return out;
}

}  // namespace zolt::assembly
