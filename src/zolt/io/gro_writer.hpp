#pragma once
#include <string>

#include "zolt/io/residue_names.hpp"
#include "zolt/model/system.hpp"

namespace zolt::io {

// The columns of a .gro residue name.
inline constexpr std::size_t kGroResidueWidth = 5;

// GROMACS .gro text of a system: a title line, the atom count, one line per atom (residue
// number and atom number modulo 100000, residue name in 5 columns (ResidueNameColumn: names
// whose cut forms coincide are kept apart, with a warning), element as atom name,
// position in nm with 3 decimals) and the box line in nm (three lengths for a rectangular cell,
// nine components otherwise). Positions are those of whole molecules in the cell's standard
// orientation (a along x, b in the xy plane). Throws zolt::Error for a non-ASCII residue name or
// element, a coordinate beyond the 8 columns, or a cell that cannot be written.
std::string write_gro(const System& system);
// The same with the residue names of a column made for `system`, shared with files written beside it.
std::string write_gro(const System& system, const ResidueNameColumn& residue_names);

}  // namespace zolt::io
