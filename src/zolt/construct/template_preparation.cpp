#include "zolt/construct/template_preparation.hpp"

#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/smiles_template.hpp"
#include "zolt/construct/vsepr_optimizer.hpp"
#include "zolt/forcefield/relax_bridge.hpp"

namespace zolt::construct {

void relax_template(MoleculeTemplate& molecule) {
    charges::assign_partial_charges(molecule);
    forcefield::relax_template(molecule, forcefield::template_relaxation());
}

void prepare_template(MoleculeTemplate& molecule) {
    VseprOptimizer{1500, 0.15}.optimize(molecule.atoms, molecule.bonds);
    relax_template(molecule);
}

MoleculeTemplate parse_smiles(std::string_view smiles) {
    MoleculeTemplate molecule = smiles_to_graph_template(smiles);
    prepare_template(molecule);
    return molecule;
}

MoleculeTemplate generate_chain(const MoleculeTemplate& monomer, const PolymerParams& params) {
    MoleculeTemplate chain = grow_chain(monomer, params);
    relax_template(chain);
    return chain;
}

}  // namespace zolt::construct
