#include "zolt/construct/template_preparation.hpp"

#include "zolt/charges/partial_charges.hpp"
#include "zolt/construct/angle_strain.hpp"
#include "zolt/construct/smiles_template.hpp"
#include "zolt/construct/vsepr_optimizer.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/util/random.hpp"

namespace zolt::construct {
namespace {

// A prepared template with an angle further than this from its centre's natural angle (degrees)
// was caught at a saddle of the coordinate generator; it is built again from its start
// positions shaken by up to kStartShake Å per axis, at most kAngleRetries times, and the least
// strained result is kept.
constexpr double kAngleTolerance = 25.0;
constexpr int kAngleRetries = 5;
constexpr double kStartShake = 0.5;

void coordinates_and_relaxation(MoleculeTemplate& molecule) {
    VseprOptimizer{1500, 0.15}.optimize(molecule.atoms, molecule.bonds);
    relax_template(molecule);
}

}  // namespace

void relax_template(MoleculeTemplate& molecule) {
    charges::assign_partial_charges(molecule);
    forcefield::relax_template(molecule, forcefield::template_relaxation());
}

void prepare_template(MoleculeTemplate& molecule) {
    const std::vector<Atom> start = molecule.atoms;
    coordinates_and_relaxation(molecule);
    AngleStrain best = measure_angle_strain(molecule, kAngleTolerance);
    for (int attempt = 0; attempt < kAngleRetries && best.strained > 0; ++attempt) {
        MoleculeTemplate trial{start, molecule.bonds};
        for (Atom& a : trial.atoms) {
            for (int axis = 0; axis < 3; ++axis) a.position[axis] += util::uniform(-kStartShake, kStartShake);
        }
        coordinates_and_relaxation(trial);
        const AngleStrain strain = measure_angle_strain(trial, kAngleTolerance);
        if (less_strained(strain, best)) {
            molecule = std::move(trial);
            best = strain;
        }
    }
}

MoleculeTemplate parse_smiles(std::string_view smiles) {
    MoleculeTemplate molecule = smiles_to_graph_template(smiles);
    prepare_template(molecule);
    return molecule;
}

MoleculeTemplate generate_chain(const MoleculeTemplate& monomer, const PolymerParams& params) {
    MoleculeTemplate chain = build_straight_chain(monomer, params);
    relax_template(chain);
    return chain;
}

MoleculeTemplate generate_sequence(const std::vector<ChainMonomer>& monomers, const std::vector<std::size_t>& order) {
    MoleculeTemplate chain = build_straight_sequence(monomers, order);
    relax_template(chain);
    return chain;
}

}  // namespace zolt::construct
