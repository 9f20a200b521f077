#pragma once
// GAFF2 for a builder system: typing every distinct molecule once (gaff2_typing) and the
// ForceFieldModel of a typed system from gaff2.dat, the water and ion parameter files and the
// parameters parmchk2 supplied.
#include <string>
#include <vector>

#include "zolt/forcefield/amber_parameters.hpp"
#include "zolt/forcefield/force_field_model.hpp"
#include "zolt/forcefield/gaff2_chains.hpp"
#include "zolt/forcefield/gaff2_typing.hpp"
#include "zolt/model/system.hpp"

namespace zolt::forcefield {

// Types and charges every molecule (connected component) of the system in GAFF2: each distinct
// molecule graph is typed once and its result copied to every molecule with that graph, in the
// same atom order. A polymer chain of two or more copies whose residue name and monomers have
// oligomers among `oligomers` takes its types and charges from them (gaff2_chains), each
// oligomer typed once; other molecules are typed whole. Sets the atoms' `atom_type` and
// `charge`, the system's `force_field` to "gaff2" and its `force_field_parameters`. Nothing
// changes when typing fails (zolt::Error).
// A typing that parmchk2 listed gaff2.dat entries for says how many once, in a warning.
void assign_gaff2(zolt::System& system, const Gaff2Options& options, const std::vector<Gaff2Oligomer>& oligomers = {},
                  const std::vector<MoleculeTemplate>& templates = {});

// The parameters for a GAFF2-typed system: gaff2.dat, then what the system's own parameter files
// add to it (an entry that gaff2.dat has is gaff2.dat's, whatever the files say).
AmberParameterSet gaff2_parameters(const zolt::System& system);

// The model of a GAFF2-typed system: harmonic bonds and angles, periodic torsions and impropers,
// Lennard-Jones by Lorentz-Berthelot, 1-4 pairs scaled 0.5 (Lennard-Jones) and 1/1.2 (Coulomb).
// Water (OW with two HW) is held by three stiff bonds (the H-H bond included) instead of an
// angle and listed as rigid. Throws zolt::Error naming the atoms and types of a missing parameter.
ForceFieldModel gaff2_model(const zolt::System& system);

}  // namespace zolt::forcefield
