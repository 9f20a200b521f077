#pragma once
// GROMACS input of a cell in GAFF2 (or any model of harmonic bonds and angles, periodic torsions
// and impropers, Lennard-Jones by Lorentz-Berthelot, 1-2 and 1-3 pairs excluded and 1-4 pairs
// scaled): `cell.top` holds the whole topology (defaults, atom types, one moleculetype per
// distinct molecule, the molecule counts in cell order), `cell.gro` the coordinates, and
// `cell.nvt.mdp` and `cell.npt.mdp` the run settings of the two stages (PME, 1.0 nm cutoffs,
// bonds to hydrogen constrained, water by SETTLE). Units: nm, kJ/mol, degrees.
#include <string>
#include <vector>

#include "zolt/model/system.hpp"
#include "zolt/util/error.hpp"

namespace zolt::engines {

// The four file paths of a topology path: "cell.top" (suffix in any letter case) gives
// cell.top, cell.gro, cell.nvt.mdp and cell.npt.mdp; a path without the ".top" suffix gains it.
struct GromacsPaths {
    std::string top, gro, nvt, npt;
    static GromacsPaths of(const std::string& top_path);
    std::vector<std::string> all() const { return {top, gro, nvt, npt}; }
};

// The four texts, in the order of GromacsPaths.
struct GromacsTexts {
    std::string top, gro, nvt, npt;
};

// The error for a force field GROMACS cannot hold exactly ("UFF"), naming the engines that can.
Error gromacs_refusal(const std::string& force_field);

// The texts for a system typed in GAFF2; `temperature` (K) is the thermostat's, `paths` name the
// files in the run commands the .mdp files quote. Throws
// zolt::Error for a UFF system (its angle and Coulomb forms have no exact GROMACS counterpart),
// for a molecule whose atoms are not consecutive, for water whose oxygen is not its first atom,
// and for what the .gro writer refuses.
GromacsTexts gromacs_texts(const zolt::System& system, double temperature, const GromacsPaths& paths);

}  // namespace zolt::engines
