/*
 * Checks a recipe and its molecule templates before a build, throwing an Error that names the
 * offending value or component. check_build_inputs runs the checks in a fixed order and the first
 * failure ends the run. The size check rests on an atom count estimated from the templates, the
 * component counts and the polymer chain lengths. Templates are looked up by component name, and a
 * component without one is passed over by the checks that need it.
 */
#include "zolt/assembly/build_checks.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zolt/assembly/polymer_monomers.hpp"
#include "zolt/construct/end_group.hpp"
#include "zolt/construct/polymer.hpp"
#include "zolt/model/unit_cell.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/memory_budget.hpp"

namespace zolt::assembly {

void check_target_density(const SystemConfig& system) {
    if (system.cell_shape) {
        // The shape sizes the cell; the density is not used.
        for (double edge : *system.cell_shape) {
            // Written as a negated range so that NaN, for which every comparison is false, is
            // refused along with zero, negative and oversized edges.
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
    // The negation catches NaN too; a plain density < 0.0 would let it through.
    if (!(density >= 0.0)) {
        throw Error(fmt::format("Target density must be a positive number of g/cm^3 (got {})", density));
    }
    if (density > kMaxTargetDensity) {
        throw Error(fmt::format("Target density {} g/cm^3 is above the limit of {} g/cm^3: no molecular cell is that "
                                "dense (check the value and its unit)",
                                density, kMaxTargetDensity));
    }
}

// Polymers are exempt because their R atoms mark where monomers join; in other roles one R atom is
// enough to refuse the component.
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

namespace {

// Monomer copies of all chains of a component: their drawn degrees when given, else their
// degrees, or the mean degree of a drawn distribution per chain.
double monomer_copies(const construct::PolymerParams& p, const std::vector<std::uint64_t>* drawn) {
    // Summed as double, so very large degrees lose precision instead of wrapping around as a
    // 64-bit integer sum would.
    if (drawn != nullptr) {
        double sum = 0.0;
        for (const std::uint64_t degree : *drawn) sum += static_cast<double>(degree);
        return sum;
    }
    // Both factors are converted before multiplying, so the product cannot overflow an integer.
    if (!p.lengths) return static_cast<double>(p.n_chains) * static_cast<double>(p.degree);
    // A drawn distribution is estimated by its mean: 10 chains of mean degree 50 count as 500
    // copies. A listed one falls through to the exact sum, where n_chains plays no part: degrees
    // 20, 30 and 50 give 100.
    if (p.lengths->kind != construct::LengthKind::Listed) return static_cast<double>(p.n_chains) * p.lengths->mean_degree;
    double sum = 0.0;
    for (const std::uint64_t degree : p.lengths->degrees) sum += static_cast<double>(degree);
    return sum;
}

}  // namespace

// `degrees`, when given, runs parallel to recipe.components and needs an entry at the position of
// each polymer component that has parameters. The result is a double because it is an estimate
// that may exceed integer ranges.
double build_atom_count(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates,
                        const std::vector<std::vector<std::uint64_t>>* degrees) {
    double atoms = 0.0;
    for (std::size_t i = 0; i < recipe.components.size(); ++i) {
        const ComponentConfig& c = recipe.components[i];
        // A copolymer counts its largest monomer for every position.
        std::size_t largest = 0;
        if (c.polymer_params && c.polymer_params->sequence) {
            for (const auto& [key, smiles] : c.polymer_params->sequence->monomers) {
                const auto it = templates.find(monomer_template_name(c.name, key));
                if (it != templates.end()) largest = std::max(largest, it->second.atoms.size());
            }
        }
        const auto it = templates.find(c.name);
        // With neither its own template nor a monomer template there is nothing to count, so the
        // component adds no atoms.
        if (it == templates.end() && largest == 0) continue;
        // A template under the component's own name takes precedence; the largest monomer stands
        // in only when there is none. Monomers of 8 and 12 atoms in 10 chains of degree 50 then
        // count as 500 × 12 = 6000 atoms.
        const auto per_molecule = static_cast<double>(it == templates.end() ? largest : it->second.atoms.size());
        if (c.role == ComponentRole::Polymer && c.polymer_params) {
            atoms += monomer_copies(*c.polymer_params, degrees != nullptr ? &(*degrees)[i] : nullptr) * per_molecule;
        } else {
            // A component without a count is taken as one molecule. A polymer without parameters
            // also lands here, having no chain lengths to use.
            atoms += static_cast<double>(c.count.value_or(1)) * per_molecule;
        }
    }
    return atoms;
}

void check_build_size(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates,
                      const std::vector<std::vector<std::uint64_t>>* degrees) {
    const double atoms = build_atom_count(recipe, templates, degrees);
    util::check_memory(atoms * kBuildBytesPerAtom, fmt::format("A build of about {:.3g} atoms", atoms));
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
        try {
            // Called only for the errors it throws; the result is dropped. The catch rethrows them
            // with the component's name, which the message lacks by itself.
            construct::ChainEnds::of(p, false);
        } catch (const Error& e) {
            throw Error(fmt::format("Component '{}': {}", c.name, e.what()));
        }
        check_copolymer(c);
        const auto it = templates.find(c.name);
        if (it == templates.end()) continue;
        // Only all four indices together replace the R atoms as the way to locate the chain ends;
        // with any of them missing, the count below still applies.
        const bool explicit_indices = p.head_index && p.tail_index && p.head_leaving_index && p.tail_leaving_index;
        const std::size_t n = construct::count_attachment_atoms(it->second);
        // Zero or two attachment atoms pass; one, or three and more, is refused.
        if (!explicit_indices && n != 0 && n != 2) {
            throw Error(fmt::format("Component '{}': {}", c.name, construct::attachment_count_message(n)));
        }
    }
}

void check_regions(const Recipe& recipe) {
    // An unset packing counts as Grid, so a region is refused unless the recipe asks for Grow
    // explicitly.
    const bool grow = recipe.system.packing.value_or(Packing::Grid) == Packing::Grow;
    for (const ComponentConfig& c : recipe.components) {
        if (!c.region) continue;
        if (!grow) throw Error(fmt::format("Component '{}': a region needs `packing: grow`", c.name));
    }
}

// When a recipe has several faults, this order decides which one the user sees: density or cell
// shape first, then size, attachment atoms, regions and polymers.
void check_build_inputs(const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& templates) {
    check_target_density(recipe.system);
    check_build_size(recipe, templates);
    check_attachment_atoms(recipe, templates);
    check_regions(recipe);
    check_polymer_components(recipe, templates);
}

}  // namespace zolt::assembly
