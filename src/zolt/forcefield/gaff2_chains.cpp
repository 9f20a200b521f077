/*
 * Types a polymer chain by way of a short capped oligomer. The oligomer is typed as one molecule
 * and split into head, inner and tail copies, each a table from monomer atom to type and charge. A
 * longer chain is then filled in by looking up each atom under its monomer, the role of its copy
 * and its atom index, without typing the chain itself. Both steps use the same role numbering,
 * which must stay in agreement.
 */
#include "zolt/forcefield/gaff2_chains.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "zolt/util/error.hpp"

namespace zolt::forcefield {
namespace {

// 0 for the head-end copy, 2 for the tail-end copy, 1 for an inner one.
std::size_t role_of(std::uint32_t unit, std::uint32_t copies) {
    // With 10 copies, unit 0 gives 0, units 1 to 8 give 1 and unit 9 gives 2.
    if (unit == 0) return 0;
    return unit + 1 == copies ? 2 : 1;
}

}  // namespace

// The highest unit index plus one, or 0 when there are no atoms or one of them lies outside a
// chain.
std::uint32_t chain_copies(const MoleculeTemplate& molecule) {
    std::uint32_t copies = 0;
    for (const Atom& a : molecule.atoms) {
        if (!a.chain_site.in_chain()) return 0;
        copies = std::max(copies, a.chain_site.unit + 1);
    }
    return copies;
}

Gaff2Units type_gaff2_units(const Gaff2Oligomer& oligomer, const Gaff2Options& options) {
    const MoleculeTemplate& m = oligomer.molecule;
    if (chain_copies(m) != kOligomerCopies) {
        throw InternalFault(fmt::format("the oligomer of {} has {} copies, not {}", oligomer.component, chain_copies(m),
                                        kOligomerCopies));
    }
    const Gaff2Molecule typed =
        type_gaff2_molecule(m, fmt::format("{} (its capped {}-mer)", oligomer.component, kOligomerCopies), options);
    Gaff2Units units;
    units.parameters = typed.parameters;
    units.ignored_parameters = typed.ignored_parameters;
    for (std::uint32_t unit = 0; unit < kOligomerCopies; ++unit) {
        std::vector<std::size_t> atoms;
        std::vector<double> charges;
        double formal = 0.0;
        for (std::size_t a = 0; a < m.atoms.size(); ++a) {
            if (m.atoms[a].chain_site.unit != unit) continue;
            atoms.push_back(a);
            charges.push_back(typed.charges[a]);
            formal += m.atoms[a].formal_charge;
        }
        // Done per copy with that copy's own formal charge, and before the charges are stored,
        // since a chain repeats the inner copy and would multiply a leftover charge.
        neutralise(charges, formal);
        auto& sites = units.sites[role_of(unit, kOligomerCopies)];
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            sites[m.atoms[atoms[k]].chain_site.atom] = {typed.types[atoms[k]], charges[k]};
        }
    }
    return units;
}

// Fills in types and charges; the parameters stay with the units. Fewer than two copies are
// refused, as a single one would be head and tail at once.
Gaff2Molecule chain_from_units(const MoleculeTemplate& chain, const std::map<std::uint32_t, const Gaff2Units*>& units) {
    const std::uint32_t copies = chain_copies(chain);
    Gaff2Molecule out;
    for (std::size_t a = 0; a < chain.atoms.size(); ++a) {
        const ChainSite& site = chain.atoms[a].chain_site;
        const auto unit = units.find(site.monomer);
        if (copies < 2 || unit == units.end()) {
            throw InternalFault(fmt::format("chain atom {} has no oligomer copy to take its GAFF2 type from", a + 1));
        }
        const auto& sites = unit->second->sites[role_of(site.unit, copies)];
        const auto found = sites.find(site.atom);
        if (found == sites.end()) {
            throw InternalFault(fmt::format("chain atom {} (monomer atom {}) has no counterpart in the oligomer", a + 1,
                                            site.atom + 1));
        }
        out.types.push_back(found->second.first);
        out.charges.push_back(found->second.second);
    }
    return out;
}

}  // namespace zolt::forcefield
