#include "zolt/assembly/build_checks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/memory_budget.hpp"

namespace zolt::assembly {

void check_target_density(const SystemConfig& system) {
    if (system.cell_shape) {
        // The shape sizes the cell; the density is not used.
        for (double edge : *system.cell_shape) {
            if (!(edge > 0.0 && edge <= kMaxCellEdge)) {
                throw Error(fmt::format("The cell shape {} {} {} holds an edge that is not a positive number of Å up to "
                                        "{:g} Å (got {})",
                                        (*system.cell_shape)[0], (*system.cell_shape)[1], (*system.cell_shape)[2],
                                        kMaxCellEdge, edge));
            }
        }
        return;
    }
    const double density = system.density;
    if (!(density >= 0.0)) {
        throw Error(fmt::format("Target density must be a positive number of g/cm^3 (got {})", density));
    }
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

double build_atom_count(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    double atoms = 0.0;
    for (const ComponentConfig& c : recipe.components) {
        const auto it = templates.find(c.name);
        if (it == templates.end()) continue;
        const auto per_molecule = static_cast<double>(it->second.atoms.size());
        if (c.role == ComponentRole::Polymer && c.polymer_params) {
            atoms += static_cast<double>(c.polymer_params->n_chains) * static_cast<double>(c.polymer_params->degree) *
                     per_molecule;
        } else {
            atoms += static_cast<double>(c.count.value_or(1)) * per_molecule;
        }
    }
    return atoms;
}

void check_build_size(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    const double atoms = build_atom_count(recipe, templates);
    util::check_memory(atoms * kBuildBytesPerAtom, fmt::format("A build of about {:.3g} atoms", atoms));
}

void check_build_inputs(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    check_target_density(recipe.system);
    check_build_size(recipe, templates);
    check_attachment_atoms(recipe, templates);
}

}  // namespace zolt::assembly
