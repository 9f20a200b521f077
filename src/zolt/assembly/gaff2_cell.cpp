#include "zolt/assembly/gaff2_cell.hpp"

#include <vector>

#include "zolt/construct/template_preparation.hpp"
#include "zolt/forcefield/gaff2_model.hpp"
#include "zolt/util/output.hpp"

namespace zolt::assembly {

void type_cell_in_gaff2(System& packed, const Recipe& recipe, const std::map<std::string, MoleculeTemplate>& monomers) {
    forcefield::Gaff2Options options;
    options.charges = recipe.system.charges.value_or(forcefield::ChargeMethod::Am1Bcc);
    options.water = recipe.system.water_model.value_or(forcefield::WaterModel::Tip3p);
    util::say("Typing molecules in GAFF2 ({} charges)...\n", forcefield::display_name(options.charges));
    std::vector<forcefield::Gaff2Oligomer> oligomers;
    for (const ComponentConfig& c : recipe.components) {
        const auto monomer = monomers.find(c.name);
        if (c.role != ComponentRole::Polymer || !c.polymer_params || monomer == monomers.end()) continue;
        construct::PolymerParams params = *c.polymer_params;
        params.degree = forcefield::kOligomerCopies;
        params.lengths.reset();
        params.tacticity = construct::Tacticity::Isotactic;
        oligomers.push_back({c.name, 0, construct::generate_chain(monomer->second, params)});
    }
    forcefield::assign_gaff2(packed, options, oligomers);
}

}  // namespace zolt::assembly
