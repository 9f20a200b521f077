#pragma once
#include <string>

#include "zolt/model/atom_info.hpp"

namespace zolt::io {

// The topology of a LAMMPS data file: its Atoms section (styles full, molecular, bond, angle,
// charge and atomic, named by the section's comment or told apart by the column count), Masses
// and Bonds. Atoms come in ascending id; each record holds id, molecule (0 for styles without
// one), type, the type's mass and an element: the leading symbol of the Masses comment
// ("# C_3", "# Cl"), else the element whose mass lies within 0.005 amu of the type's, else the
// type number as text (as a dump without an element column); a type without a mass line has
// mass 0. res_name is "UNK". Bonds join atom indices. Throws zolt::Error naming the file (and
// the line) for a malformed line, a missing Atoms section, counts that differ from the
// header's, an unknown atom style, a duplicate atom id, a bond to an atom id the file does
// not hold, a bond of an atom with itself, or a bond listed twice (either way round).
AtomTopology read_lammps_data_topology(const std::string& path);

}  // namespace zolt::io
