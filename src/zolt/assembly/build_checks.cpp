#include "zolt/assembly/build_checks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/construct/polymer.hpp"
#include "zolt/util/error.hpp"

namespace zolt::assembly {

void check_target_density(const SystemConfig& system) {
    if (system.cell_shape) return;  // the shape sizes the cell; the density is not used
    const double density = system.density;
    if (density > kMaxTargetDensity) {
        throw Error(fmt::format("Target density {} g/cm^3 is above the limit of {} g/cm^3: no molecular cell is that "
                                "dense (check the value and its unit)",
                                density, kMaxTargetDensity));
    }
}

void check_attachment_atoms(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    for (const ComponentConfig& c : recipe.components) {
        if (c.role == ComponentRole::Polymer) continue;
        const auto it = templates.find(c.name);
        if (it == templates.end()) continue;
        const auto& atoms = it->second.atoms;
        const auto n = std::count_if(atoms.begin(), atoms.end(), [](const Atom& a) { return a.element == "R"; });
        if (n == 0) continue;
        throw Error(fmt::format("Component '{}' has {} attachment point(s) (element R) in its template but its role is "
                                "{}; attachment points are only for polymer components",
                                c.name, n, c.role == ComponentRole::Ion ? "ion" : "molecule"));
    }
}

void check_polymer_components(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    for (const ComponentConfig& c : recipe.components) {
        if (c.role != ComponentRole::Polymer || !c.polymer_params) continue;
        const construct::PolymerParams& p = *c.polymer_params;
        if (p.n_chains == 0) {
            throw Error(fmt::format("Component '{}' asks for 0 chains: give n_chains of at least 1 or leave the "
                                    "component out",
                                    c.name));
        }
        const auto it = templates.find(c.name);
        if (it == templates.end()) continue;
        const bool explicit_indices = p.head_index && p.tail_index && p.head_leaving_index && p.tail_leaving_index;
        const std::size_t n = construct::count_attachment_atoms(it->second);
        if (!explicit_indices && n != 0 && n != 2) {
            throw Error(fmt::format("Component '{}': {}", c.name, construct::attachment_count_message(n)));
        }
    }
}

void check_build_inputs(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    check_target_density(recipe.system);
    check_attachment_atoms(recipe, templates);
    check_polymer_components(recipe, templates);
}

}  // namespace zolt::assembly
