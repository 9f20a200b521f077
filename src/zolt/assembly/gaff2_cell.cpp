/*
 * Prepares the inputs for GAFF2 typing and hands them to assign_gaff2, which works on the packed
 * system. Each monomer of a polymer component yields one oligomer, labelled with the residue name
 * and monomer index; the molecule templates pass through unchanged. Name conflicts throw while the
 * list is built, so the system is still untouched then.
 */
#include "zolt/assembly/gaff2_cell.hpp"

#include <fmt/format.h>

#include "zolt/construct/template_preparation.hpp"
#include "zolt/forcefield/gaff2_model.hpp"
#include "zolt/util/error.hpp"
#include "zolt/util/output.hpp"

namespace zolt::assembly {

void type_cell_in_gaff2(System& packed, const Recipe& recipe,
                        const std::map<std::string, std::vector<construct::ChainMonomer>>& monomers,
                        const std::vector<MoleculeTemplate>& templates) {
    forcefield::Gaff2Options options;
    options.charges = recipe.system.charges.value_or(forcefield::ChargeMethod::Am1Bcc);
    options.water = recipe.system.water_model.value_or(forcefield::WaterModel::Tip3p);
    util::say("Typing molecules in GAFF2 ({} charges)...\n", forcefield::display_name(options.charges));
    std::vector<forcefield::Gaff2Oligomer> oligomers;
    std::map<std::pair<std::string, std::uint32_t>, std::string> owner;  // (residue, monomer) -> component
    for (const ComponentConfig& c : recipe.components) {
        const auto found = monomers.find(c.name);
        if (c.role != ComponentRole::Polymer || !c.polymer_params || found == monomers.end()) continue;
        // A copy, so that forcing the tacticity leaves the caller's monomers as they were.
        std::vector<construct::ChainMonomer> isotactic = found->second;
        for (construct::ChainMonomer& m : isotactic) m.params.tacticity = construct::Tacticity::Isotactic;
        const bool copolymer = isotactic.size() > 1;
        for (std::uint32_t m = 0; m < isotactic.size(); ++m) {
            // A homopolymer's chains carry the component's name, a copolymer's copies their monomer's.
            const std::string residue = copolymer ? isotactic[m].res_name : c.name;
            // The index is part of the key: two components clash on a residue name only when it
            // stands at the same monomer position in both.
            const auto [it, fresh] = owner.emplace(std::pair{residue, m}, c.name);
            if (!fresh && it->second != c.name) {
                throw Error(fmt::format("Components '{}' and '{}' both name a monomer '{}': GAFF2 typing tells chains "
                                        "apart by residue name, so give the monomers distinct names",
                                        it->second, c.name, residue));
            }
            const std::string name = copolymer ? fmt::format("{} monomer {}", c.name, residue) : c.name;
            // Entries index the whole monomer list, so monomer 1 gives 1, 1, 1 and so on, and the
            // list is passed unreduced.
            const std::vector<std::size_t> order(forcefield::kOligomerCopies, m);
            oligomers.push_back({name, residue, m, construct::generate_sequence(isotactic, order)});
        }
    }
    forcefield::assign_gaff2(packed, options, oligomers, templates);
}

}  // namespace zolt::assembly
