#pragma once
#include <string>

#include "zolt/model/system.hpp"

namespace zolt::io {

// The largest atom count the five-column serial numbers of PDB hold.
inline constexpr std::size_t kMaxPdbAtoms = 99999;
// The columns of a PDB residue name.
inline constexpr std::size_t kPdbResidueWidth = 3;

// PDB text of a system: CRYST1 with the cell, one HETATM record per atom (element as atom
// name, residue name in upper case in 3 columns (ResidueNameColumn: names whose cut forms
// coincide are kept apart, with a warning), residue number modulo 10000), CONECT records of the
// bonds and END. Positions are those of whole molecules in the cell's standard orientation
// (a along x, b in the xy plane). Throws zolt::Error for more than 99,999 atoms, a non-ASCII
// residue name or element, a coordinate beyond the 8 columns, or a cell that cannot be written.
std::string write_pdb(const System& system);

}  // namespace zolt::io
