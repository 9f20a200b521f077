#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/atom.hpp"
#include "zolt/model/system.hpp"
#include "zolt/util/quaternion.hpp"

namespace zolt::assembly {

// One molecule to place and the residue name its atoms get (the component name), unless they
// keep their own (the monomers of a copolymer).
struct MoleculeToPlace {
    MoleculeTemplate molecule;
    std::string name;
    bool keep_residue_names = false;
};

// Heavy atoms (element other than exactly "H") closer than this clash, Å.
inline constexpr double kClashDistance = 2.5;

// Packs the molecules, in order, into `system` (cell set, no atoms) at shuffled sites of a
// ceil(N^(1/3))^3 grid over the cell edges (a, b, c), with random orientations free of
// heavy-atom clashes where 15 sites x 8 orientations allow. Prints progress to standard output.
void place_molecules(System& system, std::vector<MoleculeToPlace> molecules, const Eigen::Vector3d& edges);

// Appends one molecule as residue `molecule_number` named `name` (with `keep_residue_names`
// its atoms keep their residue names): atom positions target + rotation(position - centre),
// wrapped into the cell; ids from `atom_counter` (advanced), bonds shifted by its value before
// the molecule.
void add_to_system(System& system, const MoleculeTemplate& molecule, const std::string& name,
                   std::uint64_t molecule_number, const util::Quaternion& rotation, const Eigen::Vector3d& target,
                   const Eigen::Vector3d& centre, std::uint64_t& atom_counter, bool keep_residue_names = false);

// Wraps a position into the cell: fractional coordinates reduced to [0, 1).
Eigen::Vector3d wrap_into_cell(const System& system, const Eigen::Vector3d& position);

}  // namespace zolt::assembly
