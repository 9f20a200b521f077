#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Core>

#include "zolt/model/atom.hpp"
#include "zolt/model/system.hpp"

namespace zolt::io {

// What the MOL2 reader keeps of a file.
struct Mol2Data {
    std::optional<Eigen::Matrix3d> cell;  // from the last valid CRYSIN line
    std::string name;                     // first content line of the first MOLECULE section
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
};

// Reads MOL2 text. Atoms take the molecule name as residue name, except in a file whose ATOM
// lines name more than one substructure number: there each atom keeps its line's substructure
// name and number as residue name and number. Throws zolt::Error with the number parser's message on a malformed atom,
// bond or cell line, for a coordinate that is not finite and a CRYSIN cell that is not usable,
// and when a bond names an atom number outside 1..atom count. The error's cause names the line
// and `source` (the file the text came from, when given).
Mol2Data parse_mol2_internal(std::string_view text, std::string_view source = {});
// The file's atoms and bonds as a template.
MoleculeTemplate parse_mol2(std::string_view text, std::string_view source = {});
// The file as a system, in its cell or in the 20 Å cube when it has none.
System parse_mol2_as_system(std::string_view text, std::string_view source = {});

// MOL2 text of a system, with a CRYSIN record when `with_cell` is true. Atoms are numbered 1..n in
// list order, the numbering the bond lines use.
std::string write_mol2_full(const System& system, bool with_cell);

// The cell whose columns are the lattice vectors of lengths a, b, c and angles alpha, beta,
// gamma (degrees), with a along x and b in the xy-plane.
Eigen::Matrix3d cell_from_parameters(double a, double b, double c, double alpha, double beta, double gamma);

}  // namespace zolt::io
