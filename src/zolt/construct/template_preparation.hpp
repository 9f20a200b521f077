#pragma once
#include <string_view>

#include "zolt/construct/polymer.hpp"
#include "zolt/model/atom.hpp"

namespace zolt::construct {

// Gasteiger charges, then a FIRE minimisation in open space (500 steps, threshold 0.1,
// cutoff 6 Å, history 10, maximum step 0.2 Å); the relaxed positions replace the old ones.
void relax_template(MoleculeTemplate& molecule);

// Fresh coordinates from connectivity (VSEPR, 1500 sweeps at step 0.15), then relax_template.
// A result with an angle more than 25 degrees from its centre's natural angle
// (measure_angle_strain) is built again from randomly shaken start positions, up to five
// times; the least strained result is kept.
void prepare_template(MoleculeTemplate& molecule);

// A relaxed, charged 3D template with explicit hydrogens from a SMILES string.
// Throws zolt::Error "Failed to parse SMILES '...': ..." or "Failed to build graph: ...".
MoleculeTemplate parse_smiles(std::string_view smiles);

// A polymer chain built straight from the monomer (build_straight_chain), charged and relaxed.
MoleculeTemplate generate_chain(const MoleculeTemplate& monomer, const PolymerParams& params);
// The same for a chain of several monomers (build_straight_sequence).
MoleculeTemplate generate_sequence(const std::vector<ChainMonomer>& monomers, const std::vector<std::size_t>& order);

}  // namespace zolt::construct
